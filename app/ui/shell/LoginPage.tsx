// The sign-in and sign-up screen shown while no user is signed in. It checks the fields in a
// fixed order, shows only the first failed check, and leaves navigation to the root.
// Invariant: one sign-in or sign-up request at a time.
import { useState, type KeyboardEvent } from 'react';
import { useAppStore } from '../store';
import { useBusy } from '../hooks/useBusy';
import { LoginBrand, LoginFields, ModeTabs, type LoginMode, type LoginValues } from './LoginParts';
import './shell.css';

function failureText(e: unknown): string {
  if (e instanceof Error) return `${e.name}: ${e.message}`;
  return String(e);
}

/** The first failed check of the fields, or null when the request may go. */
function fieldProblem(mode: LoginMode, { name, email, password, confirm }: LoginValues): string | null {
  if (mode === 'login') return !email || !password ? 'Email dan password wajib diisi.' : null;
  if (!name || !email || !password) return 'Semua field wajib diisi.';
  if (password !== confirm) return 'Password dan konfirmasi tidak cocok.';
  if (password.length < 6) return 'Password minimal 6 karakter.';
  return null;
}

export function LoginPage() {
  const login = useAppStore((s) => s.login);
  const register = useAppStore((s) => s.register);
  const [mode, setMode] = useState<LoginMode>('login');
  const [values, setValues] = useState<LoginValues>({ name: '', email: '', password: '', confirm: '' });
  const [message, setMessage] = useState('');
  const [busy, runBusy] = useBusy();

  const send = async (as: LoginMode) => {
    const problem = fieldProblem(as, values);
    if (problem) {
      setMessage(problem);
      return;
    }
    await runBusy(async () => {
      setMessage('');
      try {
        if (as === 'login') await login(values.email, values.password);
        else await register(values.name, values.email, values.password);
      } catch (e) {
        setMessage(failureText(e));
      }
    });
  };

  const submit = () => {
    if (busy) return;
    void send(mode);
  };

  const onPasswordKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') submit();
  };

  const onConfirmKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && mode === 'register' && !busy) void send('register');
  };

  const switchMode = (m: LoginMode) => {
    setMode(m);
    setMessage('');
  };

  return (
    <div className="login-screen">
      <div className="login-card">
        <LoginBrand />
        <ModeTabs mode={mode} onSwitch={switchMode} />
        <LoginFields
          mode={mode}
          values={values}
          onChange={(key, value) => setValues((v) => ({ ...v, [key]: value }))}
          onPasswordKey={onPasswordKey}
          onConfirmKey={onConfirmKey}
        />
        {message && (
          <div role="alert" className="login-message">
            {message}
          </div>
        )}
        <button type="button" className="btn-primary login-submit" disabled={busy} onClick={submit}>
          {busy ? 'Memproses...' : mode === 'login' ? 'Masuk' : 'Daftar'}
        </button>
        <div className="login-credit">A product by Tosquill × Harnopy</div>
      </div>
    </div>
  );
}
