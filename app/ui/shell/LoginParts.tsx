// The sign-in card's presentational parts: the brand header, the two mode tabs and the
// fields. They hold no state and call nothing; the sign-in page owns the values and checks.
import type { KeyboardEvent } from 'react';
import { BrandMark } from './Logo';
import './shell.css';

export type LoginMode = 'login' | 'register';

export function LoginBrand() {
  return (
    <div className="login-brand">
      <div className="login-brand-mark">
        <BrandMark size={48} />
      </div>
      <h1 className="login-brand-name">BRIVEL</h1>
      <p className="login-tagline">Pembukuan rapi, bisnis lebih pasti.</p>
    </div>
  );
}

export function ModeTabs({ mode, onSwitch }: { mode: LoginMode; onSwitch: (mode: LoginMode) => void }) {
  return (
    <div role="tablist" className="login-tabs">
      <button type="button" role="tab" aria-selected={mode === 'login'} className="login-tab" onClick={() => onSwitch('login')}>
        Masuk
      </button>
      <button type="button" role="tab" aria-selected={mode === 'register'} className="login-tab" onClick={() => onSwitch('register')}>
        Daftar
      </button>
    </div>
  );
}

function Field({
  id,
  label,
  type,
  placeholder,
  value,
  onChange,
  onKeyDown,
}: {
  id: string;
  label: string;
  type: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  onKeyDown?: (e: KeyboardEvent) => void;
}) {
  return (
    <div>
      <label className="form-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="form-input"
        type={type}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
    </div>
  );
}

export interface LoginValues {
  name: string;
  email: string;
  password: string;
  confirm: string;
}

export function LoginFields({
  mode,
  values,
  onChange,
  onPasswordKey,
  onConfirmKey,
}: {
  mode: LoginMode;
  values: LoginValues;
  onChange: (key: keyof LoginValues, value: string) => void;
  onPasswordKey: (e: KeyboardEvent) => void;
  onConfirmKey: (e: KeyboardEvent) => void;
}) {
  const register = mode === 'register';
  return (
    <div className="stack">
      {register && (
        <Field id="login-name" label="Nama Lengkap" type="text" placeholder="Nama Anda" value={values.name} onChange={(v) => onChange('name', v)} />
      )}
      <Field id="login-email" label="Email" type="email" placeholder="nama@usaha.co.id" value={values.email} onChange={(v) => onChange('email', v)} />
      <Field
        id="login-password"
        label="Password"
        type="password"
        placeholder="••••••••"
        value={values.password}
        onChange={(v) => onChange('password', v)}
        onKeyDown={onPasswordKey}
      />
      {register && (
        <Field
          id="login-confirm"
          label="Konfirmasi Password"
          type="password"
          placeholder="••••••••"
          value={values.confirm}
          onChange={(v) => onChange('confirm', v)}
          onKeyDown={onConfirmKey}
        />
      )}
    </div>
  );
}
