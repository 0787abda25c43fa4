// The sign-in and sign-up screen shown while no user is signed in. It checks the fields in a
// fixed order, shows only the first failed check, and leaves navigation to the root.
import { useState, type KeyboardEvent } from 'react';
import { useAppStore } from '../store';
import { BrandMark } from './Logo';

type Mode = 'login' | 'register';

function failureText(e: unknown): string {
  if (e instanceof Error) return `${e.name}: ${e.message}`;
  return String(e);
}

export function LoginPage() {
  const login = useAppStore((s) => s.login);
  const register = useAppStore((s) => s.register);
  const [mode, setMode] = useState<Mode>('login');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);

  const doLogin = async () => {
    if (!email || !password) {
      setMessage('Email dan password wajib diisi.');
      return;
    }
    setBusy(true);
    setMessage('');
    try {
      await login(email, password);
    } catch (e) {
      setMessage(failureText(e));
    } finally {
      setBusy(false);
    }
  };

  const doRegister = async () => {
    if (!name || !email || !password) {
      setMessage('Semua field wajib diisi.');
      return;
    }
    if (password !== confirm) {
      setMessage('Password dan konfirmasi tidak cocok.');
      return;
    }
    if (password.length < 6) {
      setMessage('Password minimal 6 karakter.');
      return;
    }
    setBusy(true);
    setMessage('');
    try {
      await register(name, email, password);
    } catch (e) {
      setMessage(failureText(e));
    } finally {
      setBusy(false);
    }
  };

  const submit = () => {
    if (busy) return;
    void (mode === 'login' ? doLogin() : doRegister());
  };

  const onPasswordKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') submit();
  };

  const onConfirmKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && mode === 'register' && !busy) void doRegister();
  };

  const switchMode = (m: Mode) => {
    setMode(m);
    setMessage('');
  };

  const tabStyle = (active: boolean) => ({
    flex: 1,
    fontSize: 13,
    fontWeight: 600,
    padding: '8px 0',
    border: 'none',
    borderRadius: 'var(--radius-sm)',
    cursor: 'pointer',
    background: active ? 'var(--color-surface)' : 'transparent',
    color: active ? 'var(--color-neutral-900)' : 'var(--color-neutral-500)',
    boxShadow: active ? 'var(--shadow-xs)' : 'none',
  });

  return (
    <div style={{ minHeight: '100vh', display: 'flex', alignItems: 'center', justifyContent: 'center', background: 'var(--color-neutral-50)' }}>
      <div
        style={{
          width: 400,
          maxWidth: '90%',
          background: 'var(--color-surface)',
          borderRadius: 'var(--radius-lg)',
          padding: 'var(--space-2xl)',
          boxShadow: 'var(--shadow-lg)',
          border: '1px solid var(--color-neutral-200)',
        }}
      >
        <div style={{ textAlign: 'center', marginBottom: 'var(--space-lg)' }}>
          <div style={{ display: 'flex', justifyContent: 'center', marginBottom: 12 }}>
            <BrandMark size={48} />
          </div>
          <h1 style={{ fontSize: 22, fontWeight: 700, margin: 0 }}>BRIVEL</h1>
          <p style={{ fontSize: 12, color: 'var(--color-neutral-400)', marginTop: 4 }}>Pembukuan rapi, bisnis lebih pasti.</p>
        </div>

        <div
          role="tablist"
          style={{
            display: 'flex',
            background: 'var(--color-neutral-100)',
            borderRadius: 'var(--radius-sm)',
            padding: 3,
            marginBottom: 'var(--space-lg)',
          }}
        >
          <button type="button" role="tab" aria-selected={mode === 'login'} style={tabStyle(mode === 'login')} onClick={() => switchMode('login')}>
            Masuk
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={mode === 'register'}
            style={tabStyle(mode === 'register')}
            onClick={() => switchMode('register')}
          >
            Daftar
          </button>
        </div>

        <div style={{ display: 'flex', flexDirection: 'column', gap: 'var(--space-md)' }}>
          {mode === 'register' && (
            <div>
              <label className="form-label" htmlFor="login-name">
                Nama Lengkap
              </label>
              <input
                id="login-name"
                className="form-input"
                type="text"
                placeholder="Nama Anda"
                value={name}
                onChange={(e) => setName(e.target.value)}
              />
            </div>
          )}
          <div>
            <label className="form-label" htmlFor="login-email">
              Email
            </label>
            <input
              id="login-email"
              className="form-input"
              type="email"
              placeholder="nama@usaha.co.id"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </div>
          <div>
            <label className="form-label" htmlFor="login-password">
              Password
            </label>
            <input
              id="login-password"
              className="form-input"
              type="password"
              placeholder="••••••••"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
              onKeyDown={onPasswordKey}
            />
          </div>
          {mode === 'register' && (
            <div>
              <label className="form-label" htmlFor="login-confirm">
                Konfirmasi Password
              </label>
              <input
                id="login-confirm"
                className="form-input"
                type="password"
                placeholder="••••••••"
                value={confirm}
                onChange={(e) => setConfirm(e.target.value)}
                onKeyDown={onConfirmKey}
              />
            </div>
          )}
        </div>

        {message && (
          <div role="alert" style={{ color: 'var(--color-danger)', fontSize: 12, marginTop: 'var(--space-sm)' }}>
            {message}
          </div>
        )}

        <button
          type="button"
          className="btn-primary"
          disabled={busy}
          onClick={submit}
          style={{ width: '100%', marginTop: 'var(--space-lg)', paddingTop: 10, paddingBottom: 10 }}
        >
          {busy ? 'Memproses...' : mode === 'login' ? 'Masuk' : 'Daftar'}
        </button>

        <div style={{ fontSize: 11, color: 'var(--color-neutral-400)', textAlign: 'center', marginTop: 'var(--space-lg)' }}>
          A product by Tosquill × Harnopy
        </div>
      </div>
    </div>
  );
}
