// Loading the selected month of the closing page: its checklist and the assistant's findings
// first, then the month's adjustments, the accounts for the form and the asset and rent
// bills still to complete.
// Invariants: only the latest month asked reaches the screen; a failing checklist asks
// nothing more; the assistant is optional (without it there are simply no findings); when
// only the second step fails, the new checklist shows beside the lists already shown.
import { useCallback, useRef } from 'react';
import { invoke } from '../../bridge';
import type { Account } from '../../contract';
import type { Organization, AdjustmentEntry, ClosingChecklist, PendingAmortizationBill, ValidationAnomaly } from '../../contract';
import { useLoad } from '../../hooks/useLoad';
import { isClosedChecklist } from './period';

export interface ClosingMonth {
  checklist: ClosingChecklist | null;
  findings: ValidationAnomaly[];
  /** From the checklist, or set at once by a close that succeeded. */
  closed: boolean;
  adjustments: AdjustmentEntry[];
  accounts: Account[];
  bills: PendingAmortizationBill[];
}

const NOTHING_YET: ClosingMonth = { checklist: null, findings: [], closed: false, adjustments: [], accounts: [], bills: [] };

export function useClosingMonth(organization: Organization | null, start: string, end: string) {
  const shown = useRef(NOTHING_YET);

  const fetch = useCallback(async (): Promise<ClosingMonth> => {
    const organizationId = organization!.id;
    const args = { organizationId, periodStart: start, periodEnd: end };
    const [list, validation] = await Promise.all([
      invoke('get_closing_checklist', args),
      invoke('get_ai_validation', args).catch((e) => {
        console.warn('Assistant validation unavailable:', e);
        return null;
      }),
    ]);
    const head = { checklist: list, findings: validation?.anomalies ?? [], closed: isClosedChecklist(list) };
    try {
      const [adjustments, accounts, bills] = await Promise.all([
        invoke('list_adjustment_entries', args),
        invoke('list_accounts', { organizationId }),
        invoke('list_bills_needing_amortization', args),
      ]);
      return { ...head, adjustments, accounts, bills };
    } catch (e) {
      console.error('Failed to load the closing period:', e);
      return { ...shown.current, ...head };
    }
  }, [organization, start, end]);

  const loaded = useLoad(organization ? fetch : null, NOTHING_YET, 'the closing period');
  shown.current = loaded.data;
  const { setData } = loaded;
  const markClosed = useCallback(() => setData((month) => ({ ...month, closed: true })), [setData]);
  return { month: loaded.data, loading: loaded.loading, reload: loaded.reload, markClosed };
}
