// Feedback parts of the application shell: the error boundary around the active page, the
// toast stack and the offline banner. The boundary keeps its error until "Coba Lagi".
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useAppStore } from '../store';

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
      <div style={{ padding: 40, textAlign: 'center' }}>
        <h2 style={{ color: 'var(--color-danger)', marginBottom: 12 }}>Terjadi Kesalahan</h2>
        <p style={{ color: 'var(--color-neutral-600)', marginBottom: 16 }}>{message}</p>
        <button className="btn-primary" onClick={this.reset}>
          Coba Lagi
        </button>
      </div>
    );
  }
}

function toastBackground(type: string): string {
  if (type === 'error') return 'var(--color-danger)';
  if (type === 'success') return 'var(--color-secondary)';
  return 'var(--color-primary)';
}

export function ToastStack() {
  const { toasts, removeToast } = useAppStore();
  if (toasts.length === 0) return null;
  return (
    <div
      style={{ position: 'fixed', bottom: 20, right: 20, zIndex: 9999, display: 'flex', flexDirection: 'column', gap: 8 }}
    >
      {toasts.map((t, i) => (
        <div
          key={`${t.id}-${i}`}
          role="status"
          onClick={() => removeToast(t.id)}
          style={{
            maxWidth: 320,
            padding: '10px 16px',
            borderRadius: 'var(--radius-md)',
            color: '#fff',
            fontSize: 13,
            fontWeight: 500,
            boxShadow: '0 4px 12px rgba(0,0,0,0.15)',
            cursor: 'pointer',
            background: toastBackground(t.type),
          }}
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
    <div
      role="alert"
      style={{
        position: 'fixed',
        top: 0,
        left: 240,
        right: 0,
        zIndex: 999,
        background: 'var(--color-warning)',
        color: '#fff',
        textAlign: 'center',
        fontSize: 12,
        fontWeight: 600,
        padding: '4px 0',
      }}
    >
      Offline — Fitur AI dan sinkronisasi tidak tersedia
    </div>
  );
}
