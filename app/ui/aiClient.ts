// The page's assistant client: questions about the books and document scans.
// Invariants: a question is always answered (cloud first for a user holding a real cloud
// token, else, or on any cloud trouble, the backend's local advisor); a scan never reads a
// file or sends a request without a real cloud token. The token comes from the sign-in
// client; the requests go through the page's one cloud client.
import { getToken, OFFLINE_TOKEN } from './authClient';
import { callCloud, CloudError } from './cloudClient';
import { errorMessage } from './dialogs';
import type { AIAdvisorResponse } from './contract';
import { invoke } from './transport';

/** The advisor's answer, from the cloud or from the backend's local advisor. */
export type AIAnswer = Pick<AIAdvisorResponse, 'message' | 'data_references' | 'ai_available'> & Partial<AIAdvisorResponse>;

export interface OCRItem {
  description: string;
  quantity: number | null;
  unit_price: number | null;
  amount: number | null;
}

export interface OCRResult {
  success: boolean;
  ai_available: boolean;
  vendor: string | null;
  date: string | null;
  total: number | null;
  items: OCRItem[];
  raw_text: string | null;
  message: string;
}

export type ImageFormat = 'jpeg' | 'png' | 'webp' | 'gif';

export const OCR_NEEDS_SIGN_IN = 'Scan dokumen memerlukan login ke akun cloud Brivel.';

/** The stored cloud token, or null; the offline sign-in's placeholder is no token. */
function cloudToken(): string | null {
  const token = getToken();
  return token && token !== OFFLINE_TOKEN ? token : null;
}

// The cloud's answer, or null when it cannot give one (no answer, an error status, a body
// that is not JSON); the caller then asks the local advisor without telling the user.
async function askCloud(token: string, organizationId: string, question: string, context?: object): Promise<AIAnswer | null> {
  const body: Record<string, unknown> = { question, organization_id: organizationId };
  if (context !== undefined) body.context = context;
  try {
    return (await callCloud('/ai/ask', { token, body })) as AIAnswer;
  } catch {
    return null;
  }
}

/** Answers a question about the books; never rejects. */
export async function askAI(organizationId: string, question: string, context?: object): Promise<AIAnswer> {
  const token = cloudToken();
  if (token) {
    const answer = await askCloud(token, organizationId, question, context);
    if (answer !== null) return answer;
  }
  try {
    // The local advisor reads its own figures from the books; the page's context stays here.
    return await invoke('ask_ai_advisor', { organizationId, question });
  } catch (e) {
    return { message: 'Maaf, terjadi kesalahan: ' + errorMessage(e), data_references: [], ai_available: false };
  }
}

export function ocrFailure(message: string): OCRResult {
  return { success: false, ai_available: false, vendor: null, date: null, total: null, items: [], raw_text: null, message };
}

// Below the script engine's limit on the number of arguments of one call.
const SLICE = 32768;

/** RFC 4648 base64 of the bytes, converted slice by slice. */
export function bytesToBase64(bytes: ArrayLike<number>): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += SLICE) {
    const slice = Array.prototype.slice.call(bytes, start, start + SLICE) as number[];
    binary += String.fromCharCode.apply(null, slice);
  }
  return btoa(binary);
}

/** The image format named by the path's extension; anything unknown is sent as "jpeg". */
export function imageFormat(path: string): ImageFormat {
  const dot = path.lastIndexOf('.');
  const ext = (dot === -1 ? path : path.slice(dot + 1)).toLowerCase();
  return ext === 'png' || ext === 'webp' || ext === 'gif' ? ext : 'jpeg';
}

/**
 * Sends the image at `filePath` to the cloud for extraction. Resolves with a failure result
 * when there is no cloud token or the service answers an error status; rejects when the file
 * cannot be read, the service cannot be reached or its answer is not JSON.
 */
export async function ocrDocument(organizationId: string, filePath: string): Promise<OCRResult> {
  const token = cloudToken();
  if (!token) return ocrFailure(OCR_NEEDS_SIGN_IN);
  const numbers = await invoke('read_file_bytes', { path: filePath });
  const bytes = Uint8Array.from(numbers);
  const body = { image_base64: bytesToBase64(bytes), format: imageFormat(filePath), organization_id: organizationId };
  try {
    return (await callCloud('/ai/ocr', { token, body })) as OCRResult;
  } catch (e) {
    if (e instanceof CloudError && e.refused) return ocrFailure(`Gagal memproses dokumen (HTTP ${e.status}).`);
    throw e;
  }
}
