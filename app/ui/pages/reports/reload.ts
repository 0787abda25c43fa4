// The full reload of the interface after a write the reports page does not patch in place.
// Kept in its own module so tests can observe it instead of reloading their document.
export function reloadPage(): void {
  window.location.reload();
}
