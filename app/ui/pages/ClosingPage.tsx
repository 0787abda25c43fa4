// Page "Tutup Buku": closing one month of the books. It shows the month's checklist and the
// assistant's findings, registers assets for the month's asset and rent bills, runs the
// depreciation for the month, books adjustment entries and closes the month.
// Invariants: every screen value belongs to the month and year selected (answers of an
// earlier selection are dropped); the close button is live only on an all-resolved checklist;
// nothing is queued for sync.
import { useCallback, useEffect, useRef, useState } from 'react';
import { CheckCircleIcon, LightbulbIcon, LockIcon, PlusIcon, RobotIcon, TrashIcon, WarningIcon } from '@phosphor-icons/react';
import type { Account } from '../bridge';
import { invoke } from '../bridge';
import { alert, confirmDialog, errorMessage } from '../dialogs';
import { useAppStore } from '../store';
import {
  MONTH_NAMES,
  adjustmentBadge,
  closeQuestion,
  idr,
  initialRows,
  isClosedChecklist,
  monthlyEstimate,
  nextMonthStart,
  periodEnd,
  periodStart,
  rowTotals,
  usableLines,
  type AdjustmentEntry,
  type AdjustmentRow,
  type ClosingChecklist,
  type PendingAmortizationBill,
  type ValidationAnomaly,
} from './closing/period';

const muted = { color: 'var(--color-neutral-500)' } as const;
const amber = 'var(--color-warning)';
const green = 'var(--color-secondary)';

export function ClosingPage() {
  const organization = useAppStore((s) => s.organization);
  const navigate = useAppStore((s) => s.navigate);
  const now = new Date();
  const [year, setYear] = useState(String(now.getFullYear()));
  const [month, setMonth] = useState(now.getMonth() + 1);

  const [checklist, setChecklist] = useState<ClosingChecklist | null>(null);
  const [findings, setFindings] = useState<ValidationAnomaly[]>([]);
  const [adjustments, setAdjustments] = useState<AdjustmentEntry[]>([]);
  const [accountOptions, setAccountOptions] = useState<Account[]>([]);
  const [pendingBills, setPendingBills] = useState<PendingAmortizationBill[]>([]);

  const [loading, setLoading] = useState(false);
  const [closing, setClosing] = useState(false);
  const [closed, setClosed] = useState(false);
  const [showAdjForm, setShowAdjForm] = useState(false);
  const [adjSaving, setAdjSaving] = useState(false);
  const [assetSaving, setAssetSaving] = useState(false);
  const [depreciating, setDepreciating] = useState(false);

  const [adjDescription, setAdjDescription] = useState('');
  const [rows, setRows] = useState<AdjustmentRow[]>(initialRows);

  const [openBill, setOpenBill] = useState<string | null>(null);
  const [billName, setBillName] = useState('');
  const [billLife, setBillLife] = useState(12);

  const start = periodStart(year, month);
  const end = periodEnd(year, month);
  const monthName = MONTH_NAMES[month - 1];

  // Each load has a number; only the latest may write to the screen.
  const loadSeq = useRef(0);

  const load = useCallback(async () => {
    if (!organization) return;
    const seq = ++loadSeq.current;
    const current = () => seq === loadSeq.current;
    const args = { organizationId: organization.id, periodStart: start, periodEnd: end };
    setLoading(true);
    try {
      const [list, validation] = await Promise.all([
        invoke('get_closing_checklist', args),
        // The assistant is optional: without it the page simply shows no findings.
        invoke('get_ai_validation', args).catch((e) => {
          console.warn('Assistant validation unavailable:', e);
          return null;
        }),
      ]);
      if (!current()) return;
      setChecklist(list);
      setFindings(validation?.anomalies ?? []);
      setClosed(isClosedChecklist(list));
      const [adj, accounts, bills] = await Promise.all([
        invoke('list_adjustment_entries', args),
        invoke('list_accounts', { organizationId: organization.id }),
        invoke('list_bills_needing_amortization', args),
      ]);
      if (!current()) return;
      setAdjustments(adj);
      setAccountOptions(accounts);
      setPendingBills(bills);
    } catch (e) {
      console.error('Failed to load the closing period:', e);
    } finally {
      if (current()) setLoading(false);
    }
  }, [organization, start, end]);

  useEffect(() => {
    void load();
  }, [load]);

  // ---- Adjustment form ----
  const totals = rowTotals(rows);
  const canSaveAdj = !adjSaving && totals.balanced && adjDescription.trim() !== '';

  const resetAdjForm = () => {
    setAdjDescription('');
    setRows(initialRows());
    setShowAdjForm(false);
  };

  const setRow = (n: number, patch: Partial<AdjustmentRow>) =>
    setRows((rs) => rs.map((r) => (r.n === n ? { ...r, ...patch } : r)));

  const setDebit = (n: number, debit: number) => setRow(n, debit > 0 ? { debit, credit: 0 } : { debit });
  const setCredit = (n: number, credit: number) => setRow(n, credit > 0 ? { credit, debit: 0 } : { credit });

  const addRow = () =>
    setRows((rs) => [...rs, { n: Math.max(0, ...rs.map((r) => r.n)) + 1, accountId: '', debit: 0, credit: 0 }]);

  const removeRow = (n: number) => setRows((rs) => (rs.length > 2 ? rs.filter((r) => r.n !== n) : rs));

  const saveAdjustment = async () => {
    if (!organization || !totals.balanced || adjDescription.trim() === '') return;
    const lines = usableLines(rows);
    if (lines.length < 2) {
      alert('Jurnal penyesuaian minimal 2 baris dengan akun dan nilai.');
      return;
    }
    setAdjSaving(true);
    try {
      await invoke('create_adjustment_entry', {
        input: { organization_id: organization.id, date: end, description: adjDescription.trim(), lines },
      });
      resetAdjForm();
      void load();
    } catch (e) {
      alert('Gagal menyimpan penyesuaian: ' + errorMessage(e));
    } finally {
      setAdjSaving(false);
    }
  };

  // ---- Pending asset and rent bills ----
  const openBillForm = (bill: PendingAmortizationBill) => {
    const rent = bill.category === 'rent_asset';
    setOpenBill(bill.bill_id);
    setBillName(rent ? 'Sewa' : 'Aset');
    setBillLife(rent ? 12 : 48);
  };

  const saveBillAsset = async (bill: PendingAmortizationBill) => {
    if (!organization || billName.trim() === '' || !(billLife >= 1)) return;
    const rent = bill.category === 'rent_asset';
    setAssetSaving(true);
    try {
      await invoke('create_fixed_asset', {
        input: {
          organization_id: organization.id,
          name: billName.trim(),
          category: rent ? 'rent' : 'equipment',
          acquisition_date: bill.date,
          acquisition_cost: bill.total_amount,
          useful_life_months: billLife,
          asset_type: rent ? 'prepaid' : 'fixed',
          source_bill_id: bill.bill_id,
        },
      });
      setOpenBill(null);
      setBillName('');
      void load();
    } catch (e) {
      alert('Gagal melengkapi info aset: ' + errorMessage(e));
    } finally {
      setAssetSaving(false);
    }
  };

  // ---- Depreciation and closing ----
  const runDepreciation = async () => {
    if (!organization || depreciating) return;
    setDepreciating(true);
    try {
      const text = await invoke('run_depreciation', { organizationId: organization.id, upToDate: nextMonthStart(year, month) });
      alert(text);
      void load();
    } catch (e) {
      alert('Gagal: ' + errorMessage(e));
    } finally {
      setDepreciating(false);
    }
  };

  const closePeriod = async () => {
    if (!organization || !checklist?.all_resolved || closing) return;
    const yes = await confirmDialog(closeQuestion(monthName, year), { title: 'Tutup Periode', kind: 'warning' });
    if (!yes) return;
    setClosing(true);
    try {
      await invoke('finalize_closing', { organizationId: organization.id, periodStart: start, periodEnd: end, periodType: 'monthly' });
      setClosed(true);
      void load();
    } catch (e) {
      alert('Gagal menutup periode: ' + errorMessage(e));
    } finally {
      setClosing(false);
    }
  };

  const open = !closed;

  return (
    <div className="closing-page">
      <div className="page-header">
        <h1>Tutup Buku Bulanan</h1>
        <p>Finalisasi periode akuntansi agar laporan akurat</p>
      </div>

      <div className="card" style={{ marginBottom: 16 }}>
        <div style={{ display: 'flex', alignItems: 'flex-end', gap: 16 }}>
          <div>
            <label className="form-label" htmlFor="closing-month">Bulan</label>
            <select id="closing-month" className="form-input" value={month} onChange={(e) => setMonth(Number(e.target.value))}>
              {MONTH_NAMES.map((m, i) => (
                <option key={m} value={i + 1}>
                  {m}
                </option>
              ))}
            </select>
          </div>
          <div>
            <label className="form-label" htmlFor="closing-year">Tahun</label>
            <input id="closing-year" type="number" className="form-input" style={{ width: 100 }} value={year} onChange={(e) => setYear(e.target.value)} />
          </div>
          <div style={{ ...muted, paddingBottom: 10 }}>{`Periode: ${start} s/d ${end}`}</div>
        </div>
      </div>

      {loading ? (
        <div className="card" style={{ ...muted, textAlign: 'center' }}>
          Memuat checklist...
        </div>
      ) : (
        <>
          {closed && (
            <div className="card closing-closed-banner" style={{ marginBottom: 16, background: 'var(--color-secondary-light)', borderColor: green }}>
              <div style={{ fontWeight: 700, color: green }}>{`✓ Periode ${monthName} ${year} sudah ditutup`}</div>
              <div>Transaksi pada periode ini tidak bisa diubah.</div>
            </div>
          )}

          <div className="card closing-checklist" style={{ marginBottom: 16 }}>
            <div className="card-title">Checklist Pra-Closing</div>
            {checklist?.items.map((item, i) => (
              <div key={item.item_type + i} className="closing-check-item" style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '6px 0' }}>
                {item.resolved ? (
                  <CheckCircleIcon weight="fill" size={20} color={green} aria-label="selesai" />
                ) : (
                  <WarningIcon weight="fill" size={20} color={amber} aria-label="perlu tindakan" />
                )}
                <span style={{ color: item.resolved ? 'var(--color-neutral-700)' : amber }}>{item.description}</span>
              </div>
            ))}
          </div>

          {open && pendingBills.length > 0 && (
            <div className="card closing-pending-bills" style={{ marginBottom: 16, border: `1px solid ${amber}` }}>
              <div className="card-title" style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <WarningIcon weight="fill" size={20} color={amber} />
                Lengkapi Info Aset / Sewa
              </div>
              <p style={{ fontSize: 13, marginBottom: 12 }}>
                Ada pembelian aset/sewa yang belum dilengkapi <strong>masa manfaat</strong>. Biayanya harus disebar selama periode manfaat (mis. sewa
                Rp100 juta untuk 24 bulan = ~Rp4,2 juta/bulan), bukan dibebankan sekaligus. Lengkapi dulu agar bisa tutup buku.
              </p>
              {pendingBills.map((bill) => (
                <div key={bill.bill_id} className="closing-bill" style={{ border: '1px solid var(--color-neutral-200)', borderRadius: 'var(--radius-md)', padding: 12, marginBottom: 8 }}>
                  <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', gap: 12 }}>
                    <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                      <strong>{bill.bill_number}</strong>
                      <span className="badge badge-warning">{bill.category === 'rent_asset' ? 'Sewa / Hak Guna' : 'Aset Tetap'}</span>
                      <span style={muted}>{bill.date}</span>
                    </div>
                    <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
                      <span style={{ fontFamily: 'var(--font-mono)' }}>{'Rp ' + idr(bill.total_amount)}</span>
                      {openBill !== bill.bill_id && (
                        <button className="btn-secondary" onClick={() => openBillForm(bill)}>
                          Lengkapi Info
                        </button>
                      )}
                    </div>
                  </div>
                  {openBill === bill.bill_id && (
                    <div style={{ display: 'flex', alignItems: 'flex-end', gap: 12, marginTop: 12 }}>
                      <div style={{ flex: 1 }}>
                        <label className="form-label" htmlFor={'bill-name-' + bill.bill_id}>Nama</label>
                        <input
                          id={'bill-name-' + bill.bill_id}
                          className="form-input"
                          placeholder="mis. Sewa Ruko Jl. Mawar"
                          value={billName}
                          onChange={(e) => setBillName(e.target.value)}
                        />
                      </div>
                      <div>
                        <label className="form-label" htmlFor={'bill-life-' + bill.bill_id}>Masa Manfaat (bulan)</label>
                        <AmountField id={'bill-life-' + bill.bill_id} min={1} value={billLife} onChange={setBillLife} />
                      </div>
                      <div style={{ ...muted, paddingBottom: 10 }}>{monthlyEstimate(bill.total_amount, billLife)}</div>
                      <button data-escape className="btn-secondary" onClick={() => setOpenBill(null)}>
                        Batal
                      </button>
                      <button
                        className="btn-primary"
                        disabled={assetSaving || billName.trim() === '' || !(billLife >= 1)}
                        onClick={() => saveBillAsset(bill)}
                      >
                        {assetSaving ? 'Menyimpan...' : 'Simpan'}
                      </button>
                    </div>
                  )}
                </div>
              ))}
              <p style={{ fontSize: 13, ...muted }}>
                Setelah dilengkapi, klik <strong>Hitung Penyusutan</strong> di bawah untuk membuat jurnal amortisasi/penyusutan bulanan.
              </p>
            </div>
          )}

          {open && (
            <div className="card closing-prep" style={{ marginBottom: 16 }}>
              <div className="card-title">Persiapan Sebelum Tutup Buku</div>
              <p style={{ fontSize: 13, ...muted, marginBottom: 12 }}>Pastikan semua penyesuaian sudah dilakukan sebelum menutup periode.</p>
              <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 12 }}>
                <PrepButton emoji="📉" label="Hitung Penyusutan" caption="Depresiasi aset tetap" onClick={runDepreciation} disabled={depreciating} />
                <PrepButton emoji="📦" label="Stock Opname" caption="Sesuaikan persediaan" onClick={() => navigate('products')} />
                <PrepButton emoji="🏦" label="Rekonsiliasi Bank" caption="Cocokkan mutasi" onClick={() => navigate('bank')} />
              </div>
            </div>
          )}

          <div className="card closing-adjustments" style={{ marginBottom: 16 }}>
            <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
              <div className="card-title">Jurnal Penyesuaian</div>
              {open && !showAdjForm && (
                <button className="btn-secondary" onClick={() => setShowAdjForm(true)}>
                  <PlusIcon size={16} /> Tambah Penyesuaian
                </button>
              )}
            </div>
            <p style={{ fontSize: 13, ...muted, marginBottom: 12 }}>
              Penyesuaian akhir periode: persediaan (stock opname), penyusutan aset, akrual beban/pendapatan, dan koreksi lain.
            </p>
            {adjustments.length === 0 ? (
              <p style={{ fontStyle: 'italic', ...muted }}>Belum ada jurnal penyesuaian untuk periode ini.</p>
            ) : (
              adjustments.map((entry) => (
                <div key={entry.id} className="closing-adjustment" style={{ border: '1px solid var(--color-neutral-200)', borderRadius: 'var(--radius-md)', padding: 12, marginBottom: 8 }}>
                  <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 6 }}>
                    <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                      <strong>{`#${entry.entry_number} · ${entry.description}`}</strong>
                      <span className="badge badge-asset">{adjustmentBadge(entry.source_type)}</span>
                    </div>
                    <span style={{ fontFamily: 'var(--font-mono)', ...muted }}>{entry.date}</span>
                  </div>
                  {entry.lines.map((line, i) => (
                    <div key={i} style={{ display: 'flex', justifyContent: 'space-between', fontSize: 13 }}>
                      <span>{line.account_code + ' ' + line.account_name}</span>
                      <span style={{ fontFamily: 'var(--font-mono)' }}>
                        {line.debit_amount > 0 ? 'D ' + idr(line.debit_amount) : 'K ' + idr(line.credit_amount)}
                      </span>
                    </div>
                  ))}
                </div>
              ))
            )}

            {open && showAdjForm && (
              <div className="closing-adjustment-form" style={{ marginTop: 12 }}>
                <label className="form-label" htmlFor="adj-description">Keterangan</label>
                <input
                  id="adj-description"
                  className="form-input"
                  placeholder="mis. Penyesuaian beban sewa dibayar dimuka"
                  value={adjDescription}
                  onChange={(e) => setAdjDescription(e.target.value)}
                />
                <table className="data-table" style={{ marginTop: 12 }}>
                  <thead>
                    <tr>
                      <th>Akun</th>
                      <th style={{ width: 140, textAlign: 'right' }}>Debit</th>
                      <th style={{ width: 140, textAlign: 'right' }}>Kredit</th>
                      <th style={{ width: 40 }} />
                    </tr>
                  </thead>
                  <tbody>
                    {rows.map((r) => (
                      <tr key={r.n}>
                        <td>
                          <select
                            className="form-input"
                            aria-label={'Akun baris ' + r.n}
                            value={r.accountId}
                            onChange={(e) => setRow(r.n, { accountId: e.target.value })}
                          >
                            <option value="">— Pilih akun —</option>
                            {accountOptions.map((a) => (
                              <option key={a.id} value={a.id}>{`${a.code} — ${a.name}`}</option>
                            ))}
                          </select>
                        </td>
                        <td>
                          <AmountField aria={'Debit baris ' + r.n} value={r.debit} onChange={(v) => setDebit(r.n, v)} amount />
                        </td>
                        <td>
                          <AmountField aria={'Kredit baris ' + r.n} value={r.credit} onChange={(v) => setCredit(r.n, v)} amount />
                        </td>
                        <td>
                          <button className="btn-icon" aria-label="Hapus baris" disabled={rows.length <= 2} onClick={() => removeRow(r.n)}>
                            <TrashIcon size={16} />
                          </button>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
                <button className="btn-secondary" style={{ marginTop: 8 }} onClick={addRow}>
                  + Tambah Baris
                </button>
                <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 12, gap: 12 }}>
                  <div style={{ display: 'flex', gap: 16, fontFamily: 'var(--font-mono)', fontSize: 13 }}>
                    <span className="adj-debit-total">{'Debit: ' + idr(totals.debit)}</span>
                    <span className="adj-credit-total">{'Kredit: ' + idr(totals.credit)}</span>
                    {!totals.balanced && totals.debit > 0 && <span style={{ color: 'var(--color-danger)' }}>Belum seimbang</span>}
                  </div>
                  <div style={{ display: 'flex', gap: 8 }}>
                    <button data-escape className="btn-secondary" onClick={resetAdjForm}>
                      Batal
                    </button>
                    <button className="btn-primary" disabled={!canSaveAdj} onClick={saveAdjustment}>
                      {adjSaving ? 'Menyimpan...' : 'Simpan Penyesuaian'}
                    </button>
                  </div>
                </div>
              </div>
            )}
          </div>

          {findings.length > 0 && (
            <div className="card closing-findings" style={{ marginBottom: 16 }}>
              <div className="card-title" style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <span className="ai-badge">
                  <RobotIcon size={14} /> Validasi AI
                </span>
                Kejanggalan Terdeteksi
              </div>
              {findings.map((f) => (
                <div key={f.id} style={{ padding: '6px 0' }}>
                  <div style={{ color: f.severity === 'danger' ? 'var(--color-danger)' : amber }}>{f.description}</div>
                  <div style={{ fontSize: 13, ...muted, display: 'flex', alignItems: 'center', gap: 4 }}>
                    <LightbulbIcon size={14} /> {f.recommendation}
                  </div>
                </div>
              ))}
            </div>
          )}

          {open && (
            <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', gap: 16 }}>
              <div style={{ display: 'flex', alignItems: 'center', gap: 6, fontSize: 13, ...muted }}>
                <LightbulbIcon size={16} color={amber} weight="fill" />
                Pastikan penyusutan, stock opname, dan penyesuaian lain sudah dicatat sebelum menutup periode.
              </div>
              <button
                className="btn-primary"
                style={{ padding: '12px 24px', fontSize: 15 }}
                disabled={!checklist || !checklist.all_resolved || closing}
                onClick={closePeriod}
              >
                <LockIcon size={18} /> {closing ? 'Menutup...' : `Tutup Periode ${monthName} ${year}`}
              </button>
            </div>
          )}
        </>
      )}
    </div>
  );
}

function PrepButton({ emoji, label, caption, onClick, disabled }: { emoji: string; label: string; caption: string; onClick: () => void; disabled?: boolean }) {
  return (
    <button className="btn-secondary closing-prep-button" onClick={onClick} disabled={disabled} style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 4, padding: 16 }}>
      <span style={{ fontSize: 24 }} aria-hidden="true">
        {emoji}
      </span>
      <span style={{ fontWeight: 600 }}>{label}</span>
      <span style={{ fontSize: 12, ...muted }}>{caption}</span>
    </button>
  );
}

/** A number field that shows nothing while its value is 0 and keeps the text as typed. */
function AmountField(props: { id?: string; aria?: string; value: number; min?: number; amount?: boolean; onChange: (n: number) => void }) {
  const [text, setText] = useState(props.value === 0 ? '' : String(props.value));
  useEffect(() => {
    setText((t) => ((Number(t) || 0) === props.value ? t : props.value === 0 ? '' : String(props.value)));
  }, [props.value]);
  return (
    <input
      id={props.id}
      aria-label={props.aria}
      type="number"
      min={props.min}
      className={props.amount ? 'form-input amount-input' : 'form-input'}
      style={props.amount ? { textAlign: 'right', fontFamily: 'var(--font-mono)' } : { width: 120 }}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        props.onChange(Number(e.target.value) || 0);
      }}
    />
  );
}
