// Feedback parts of the application shell: the error boundary around the active page, the
// toast stack and the offline banner. The boundary keeps its error until "Coba Lagi".
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useAppStore } from '../store';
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
