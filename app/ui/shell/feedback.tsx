// Feedback parts of the application shell: the error boundary around the active page, the
// toast stack, the offline banner and the notice of a host that cannot be reached. The
// boundary keeps its error until "Coba Lagi"; the notice stays until the host answers again.
import { Component, useState, useSyncExternalStore, type ErrorInfo, type ReactNode } from 'react';
import { useAppStore } from '../store';
import { HOST_UNREACHABLE, hostUnreachable, send, watchHost } from '../transport';
import './shell.css';

interface BoundaryProps {
  children?: ReactNode;
  onReset?: () => void;
}

interface BoundaryState {
  hasError: boolean;
  error: unknown;
}

export class ErrorBoundary extends Component<BoundaryProps, BoundaryState> {
  state: BoundaryState = { hasError: false, error: null };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('App Error:', error, info.componentStack);
  }

  private reset = () => {
    this.setState({ hasError: false, error: null });
    this.props.onReset?.();
  };

  render() {
    if (!this.state.hasError) return this.props.children;
    const err = this.state.error as { message?: unknown } | null;
    const message = err && typeof err === 'object' && err.message ? String(err.message) : 'Kesalahan tidak diketahui';
    return (
      <div className="error-boundary">
        <h2>Terjadi Kesalahan</h2>
        <p>{message}</p>
        <button className="btn-primary" onClick={this.reset}>
          Coba Lagi
        </button>
      </div>
    );
  }
}

export function ToastStack() {
  const { toasts, removeToast } = useAppStore();
  if (toasts.length === 0) return null;
  return (
    <div className="toast-stack">
      {toasts.map((t, i) => (
        <div
          key={`${t.id}-${i}`}
          role="status"
          onClick={() => removeToast(t.id)}
          className={`toast toast-${t.type}`}
        >
          {t.message}
        </div>
      ))}
    </div>
  );
}

export function OfflineBanner() {
  const isOnline = useAppStore((s) => s.isOnline);
  if (isOnline) return null;
  return (
    <div role="alert" className="offline-banner">
      Offline — Fitur AI dan sinkronisasi tidak tersedia
    </div>
  );
}

/** Whether the headless host has stopped answering, as the transport last found. */
export function useHostUnreachable(): boolean {
  return useSyncExternalStore(watchHost, hostUnreachable);
}

/**
 * In place of a page while the host cannot be reached: what is wrong and how to start it.
 * "Coba Lagi" asks the host once; when it answers, the page is loaded afresh from it.
 */
export function HostUnreachableNotice() {
  const [trying, setTrying] = useState(false);
  const [stillDown, setStillDown] = useState(false);
  const retry = async () => {
    setTrying(true);
    // Any answer, a refusal included, shows the host is back.
    await send('get_organization', {}).catch(() => {});
    setTrying(false);
    if (hostUnreachable()) setStillDown(true);
    else window.location.reload();
  };
  return (
    <div role="alert" className="host-unreachable" data-testid="host-unreachable">
      <h2>Brivel tidak terhubung</h2>
      <p>{HOST_UNREACHABLE}</p>
      <p>
        Jalankan Brivel lagi (dari folder Brivel: <code>make run</code>), lalu klik Coba Lagi.
      </p>
      {stillDown && !trying && <p className="small">Brivel masih belum dapat dihubungi.</p>}
      <button className="btn-primary" disabled={trying} onClick={() => void retry()}>
        {trying ? 'Menghubungkan...' : 'Coba Lagi'}
      </button>
    </div>
  );
}
