# Brivel — the two commands a newcomer needs are `make run` and `make test`;
# each installs what is missing first.
#
# Nothing is redone without a reason: the page (app/dist) is rebuilt only when a file of
# app/ui other than its tests is newer than the built page, the build folder is configured
# only once (Ninja re-runs CMake itself when a CMake file changes), and `make run` builds
# only the executable it starts.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

PAGE := app/dist/index.html
PAGE_SOURCES := $(shell find app/ui \( -path app/ui/node_modules -o -path app/ui/tests \) -prune -o -type f -print 2>/dev/null)

.PHONY: setup build ui page backend contract run run-headless test test-backend test-ui test-e2e bench clean

setup:
	scripts/setup

page: $(PAGE)
ui: page

$(PAGE): $(PAGE_SOURCES)
	cd app/ui && npm run build --silent

$(BUILD)/build.ninja:
	cmake -S app/backend -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

backend: $(PAGE) $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Writes the page's command contract (app/ui/contract.generated.ts) from the bridge table.
# It needs no page build: the page only compiles once the contract is current.
contract: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target brivel-page-contract
	$(BUILD)/brivel-page-contract app/ui/contract.generated.ts

# Everything, no tests run: executables at build/brivel and build/brivel-headless.
build: backend

# The desktop window when there is a display and it can be built, else the headless host
# (scripts/run makes the same choice).
run: setup $(PAGE) $(BUILD)/build.ninja
	@target=brivel-headless; \
	if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ] && grep -q '^build brivel:' $(BUILD)/build.ninja; then target=brivel; fi; \
	cmake --build $(BUILD) -j $(JOBS) --target $$target
	scripts/run

run-headless: setup $(PAGE) $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target brivel-headless
	$(BUILD)/brivel-headless --port $${PORT:-8765}

test: setup
	scripts/test-all

bench: setup build
	scripts/bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) app/dist
