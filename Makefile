# Brivel — the two commands a newcomer needs are `make run` and `make test`;
# each installs what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: setup build ui backend run run-headless test test-backend test-ui test-e2e bench clean

setup:
	scripts/setup

ui:
	@if [ -f app/ui/package.json ]; then cd app/ui && npm run build --silent; fi

backend: ui
	cmake -S app/backend -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Everything, no tests run: executables at build/brivel and build/brivel-headless.
build: backend

run: setup build
	scripts/run

run-headless: setup build
	$(BUILD)/brivel-headless --port $${PORT:-8765}

test: setup
	scripts/test-all

bench: setup build
	scripts/bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) app/dist
