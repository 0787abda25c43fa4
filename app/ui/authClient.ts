// Sign-up and sign-in against the cloud service, with a local fallback when the service
// cannot be reached. Invariants: the cloud token is stored only by a cloud success; local
// accounts keep only a salted PBKDF2 hash of their password, never the password; a refusal
// from the service is final and never falls back to the local list.
import { callCloud, CloudError } from './cloudClient';
import { KEYS, readJson } from './storage';

export interface UserRecord {
  id?: string;
  name?: string;
  email?: string;
  [key: string]: unknown;
}

export interface AuthResult {
  token: string;
  user: UserRecord;
}

// A local account as kept in "brivel-users". The password fields are absent on accounts
// made before passwords were checked locally; such an account takes the first password
// used to sign in to it.
interface LocalUser {
  id: string;
  name: string;
  email: string;
  password_hash?: string;
  password_salt?: string;
  password_iterations?: number;
}

export const OFFLINE_TOKEN = 'offline-token';
export const PBKDF2_ITERATIONS = 600_000;

// ---- Password hashing ----

function toBase64(bytes: Uint8Array): string {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function fromBase64(text: string): Uint8Array {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

async function derive(password: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    key,
    256,
  );
  return new Uint8Array(bits);
}

async function hashPassword(password: string): Promise<Pick<LocalUser, 'password_hash' | 'password_salt' | 'password_iterations'>> {
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const hash = await derive(password, salt, PBKDF2_ITERATIONS);
  return { password_hash: toBase64(hash), password_salt: toBase64(salt), password_iterations: PBKDF2_ITERATIONS };
}

async function passwordMatches(user: LocalUser, password: string): Promise<boolean> {
  const expected = fromBase64(user.password_hash ?? '');
  const actual = await derive(password, fromBase64(user.password_salt ?? ''), user.password_iterations ?? PBKDF2_ITERATIONS);
  if (expected.length !== actual.length) return false;
  let diff = 0;
  for (let i = 0; i < actual.length; i++) diff |= actual[i] ^ expected[i];
  return diff === 0;
}

// ---- Local accounts ----

function readLocalUsers(): LocalUser[] {
  const list = readJson<unknown>(KEYS.users);
  return Array.isArray(list) ? (list as LocalUser[]) : [];
}

function publicRecord(user: LocalUser): UserRecord {
  return { id: user.id, name: user.name, email: user.email };
}

function signInLocally(user: LocalUser): AuthResult {
  const record = publicRecord(user);
  localStorage.setItem(KEYS.user, JSON.stringify(record));
  return { token: OFFLINE_TOKEN, user: record };
}

async function offlineRegister(name: string, email: string, password: string): Promise<AuthResult> {
  const users = readLocalUsers();
  if (users.some((u) => u.email === email)) {
    throw new Error('Email sudah terdaftar. Silakan masuk.');
  }
  const user: LocalUser = { id: crypto.randomUUID(), name, email, ...(await hashPassword(password)) };
  // Re-read after the hash: another sign-up may have finished while it was computed.
  const latest = readLocalUsers();
  if (latest.some((u) => u.email === email)) {
    throw new Error('Email sudah terdaftar. Silakan masuk.');
  }
  latest.push(user);
  localStorage.setItem(KEYS.users, JSON.stringify(latest));
  return signInLocally(user);
}

async function offlineLogin(email: string, password: string): Promise<AuthResult> {
  const users = readLocalUsers();
  const user = users.find((u) => u.email === email);
  if (!user) {
    throw new Error('Akun tidak ditemukan. Silakan daftar terlebih dahulu.');
  }
  if (!user.password_hash || !user.password_salt) {
    Object.assign(user, await hashPassword(password));
    const latest = readLocalUsers().map((u) => (u.id === user.id ? user : u));
    localStorage.setItem(KEYS.users, JSON.stringify(latest));
  } else if (!(await passwordMatches(user, password))) {
    throw new Error('Email atau kata sandi salah.');
  }
  return signInLocally(user);
}

// ---- Cloud ----

// The text of a refusal as sign-in shows it: the cloud's own "error", empty without one,
// "Server error" when the answer is not JSON.
function refusalText(e: CloudError): string {
  if (e.answer === undefined) return 'Server error';
  const answer = e.answer as { error?: unknown } | null;
  return answer && typeof answer === 'object' && answer.error !== undefined ? String(answer.error) : '';
}

// Resolves with the cloud's answer; null when the service could not be reached, so the
// caller falls back to the local list. A refusal is final.
async function cloudAuth(path: string, body: Record<string, string>): Promise<AuthResult | null> {
  let answer: AuthResult;
  try {
    answer = (await callCloud(path, { body })) as AuthResult;
  } catch (e) {
    if (!(e instanceof CloudError)) throw e;
    if (!e.refused) return null;
    throw new Error(refusalText(e), { cause: e });
  }
  localStorage.setItem(KEYS.token, answer.token);
  localStorage.setItem(KEYS.user, JSON.stringify(answer.user));
  return answer;
}

export async function apiRegister(name: string, email: string, password: string): Promise<AuthResult> {
  return (await cloudAuth('/auth/register', { name, email, password })) ?? offlineRegister(name, email, password);
}

export async function apiLogin(email: string, password: string): Promise<AuthResult> {
  return (await cloudAuth('/auth/login', { email, password })) ?? offlineLogin(email, password);
}

export function getToken(): string | null {
  try {
    return localStorage.getItem(KEYS.token);
  } catch {
    return null;
  }
}

export function apiLogout(): void {
  localStorage.removeItem(KEYS.token);
  localStorage.removeItem(KEYS.user);
}
