// Page entry: fonts and style sheet, then the root component in strict mode.
import './fonts.css';
import './styles.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './shell/AppRoot';
import { alert } from './dialogs';

// The window shell makes `alert` the native message box; outside the window the browser's
// own box would block the page, so it goes through the same dialog service instead.
if (!window.webkit?.messageHandlers?.brivel) {
  window.alert = (message?: unknown) => alert(message ?? '');
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
