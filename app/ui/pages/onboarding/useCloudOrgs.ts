// The signed-in user's organizations in the cloud, for the organization gate. A sign-in may
// still be storing its token when the gate first looks, so without a token it looks once
// more after TOKEN_RETRY_MS. Invariant: no token, an empty list and a refused request all
// answer "not found"; only the latest look reaches the gate (useLoad).
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../bridge';
import { getToken } from '../../authClient';
import type { CloudOrg } from '../../contract';
import { useLoad } from '../../hooks/useLoad';

/** How long the gate waits for a token that a sign-in may still be storing. */
export const TOKEN_RETRY_MS = 1000;

export interface CloudOrgs {
  status: 'checking' | 'found' | 'not_found';
  organizations: CloudOrg[];
}

const CHECKING: CloudOrgs = { status: 'checking', organizations: [] };
const NOT_FOUND: CloudOrgs = { status: 'not_found', organizations: [] };

/** The token: undefined while the second look is still to come, null when there is none. */
function useTokenWithRetry(): string | null | undefined {
  const [token, setToken] = useState<string | null | undefined>(() => getToken() || undefined);
  useEffect(() => {
    if (token !== undefined) return;
    const retry = setTimeout(() => setToken(getToken() || null), TOKEN_RETRY_MS);
    return () => clearTimeout(retry);
  }, [token]);
  return token;
}

export function useCloudOrgs(): CloudOrgs {
  const token = useTokenWithRetry();
  const look = useCallback(async (): Promise<CloudOrgs> => {
    if (!token) return NOT_FOUND;
    try {
      const list = await invoke('fetch_cloud_orgs', { token });
      return Array.isArray(list) && list.length > 0 ? { status: 'found', organizations: list } : NOT_FOUND;
    } catch {
      return NOT_FOUND;
    }
  }, [token]);
  return useLoad(token === undefined ? null : look, CHECKING, 'cloud organizations').data;
}
