// The teacher console: sign-in, the class list, a student's page with charts and homework.
// Every text the teacher reads is here, next to the code that shows it.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { ApiError, TeacherApi, type CatalogEntry, type Homework, type HomeworkSettings, type SessionInfo, type StudentPage, type StudentRow } from './api';
import { Chart, GrowthChart } from './Charts';

const GRADES: Array<[string, string]> = [['4-5', '4–5. sınıf'], ['6-7', '6–7. sınıf'], ['8', '8. sınıf']];

/** The calendar day in Istanbul, as the service counts homework days. */
export function istanbulDay(ms: number): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/Istanbul', year: 'numeric', month: '2-digit', day: '2-digit' }).format(ms);
}

function shortDate(iso: string | null): string {
  if (!iso) return '—';
  const d = /^(\d{4})-(\d{2})-(\d{2})/.exec(iso.length > 10 ? istanbulDay(Date.parse(iso)) : iso);
  return d ? `${d[3]}.${d[2]}.${d[1]}` : '—';
}

function num(v: number | null, unit = ''): string {
  return v === null ? '—' : `${Math.round(v).toLocaleString('tr-TR')}${unit}`;
}

function homeworkText(h: StudentRow['homework']): string {
  if (!h) return 'Ödev yok';
  return `${shortDate(h.dueDate)}: ${h.done}/${h.total} tamamlandı`;
}

function message(e: unknown): string {
  return e instanceof ApiError || e instanceof Error ? e.message : 'Beklenmeyen bir sorun oluştu.';
}

interface Props { api?: TeacherApi; now?: () => number }

export function TeacherApp({ api: given, now = Date.now }: Props) {
  const api = useRef(given ?? new TeacherApi()).current;
  const [session, setSession] = useState<SessionInfo | null>(null);
  const [checking, setChecking] = useState(true);
  const [route, setRoute] = useState(() => location.hash);

  useEffect(() => {
    api.session().then(setSession, () => setSession(null)).finally(() => setChecking(false));
    const onHash = () => setRoute(location.hash);
    addEventListener('hashchange', onHash);
    return () => removeEventListener('hashchange', onHash);
  }, [api]);

  const signedOut = useCallback(() => { setSession(null); location.hash = ''; }, []);
  const onError = useCallback((e: unknown) => { if (e instanceof ApiError && e.status === 401) signedOut(); }, [signedOut]);

  if (checking) return <main className="tc-page"><p role="status">Yükleniyor…</p></main>;
  if (!session) return <SignIn api={api} onSignedIn={setSession} />;
  const studentId = /^#\/ogrenci\/([A-Za-z0-9_]+)$/.exec(route)?.[1];

  return (
    <>
      <header className="tc-top">
        <div className="tc-brand"><a href="#/">Okurova · Öğretmen</a></div>
        <div className="tc-who">
          <span>{session.teacher.fullName}</span>
          <button type="button" onClick={() => { api.logout().finally(signedOut); }}>Çıkış yap</button>
        </div>
      </header>
      <main className="tc-page" id="main">
        {studentId
          ? <StudentView key={studentId} api={api} id={studentId} catalog={session.catalog} now={now} onError={onError} />
          : <ClassView api={api} onError={onError} />}
      </main>
    </>
  );
}

function SignIn({ api, onSignedIn }: { api: TeacherApi; onSignedIn: (s: SessionInfo) => void }) {
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!name.trim() || !password) { setError('Adınızı ve şifrenizi yazın.'); return; }
    setBusy(true);
    setError('');
    try {
      onSignedIn(await api.login(name, password));
    } catch (err) {
      setError(message(err));
      setPassword('');
    } finally {
      setBusy(false);
    }
  };
  return (
    <main className="tc-signin">
      <form className="tc-card" onSubmit={submit} aria-labelledby="tc-signin-title" noValidate>
        <h1 id="tc-signin-title">Öğretmen girişi</h1>
        <p className="tc-muted">Okurova Hızlı Okuma · öğrencilerinizin çalışmaları</p>
        <label htmlFor="tc-name">Ad soyad</label>
        <input id="tc-name" autoComplete="username" value={name} onChange={(e) => setName(e.target.value)} maxLength={120} required />
        <label htmlFor="tc-password">Şifre</label>
        <input id="tc-password" type="password" autoComplete="current-password" value={password}
          onChange={(e) => setPassword(e.target.value)} maxLength={200} required />
        <p className="tc-error" role="alert">{error}</p>
        <button type="submit" className="tc-primary" disabled={busy}>{busy ? 'Giriş yapılıyor…' : 'Giriş yap'}</button>
      </form>
    </main>
  );
}

function ClassView({ api, onError }: { api: TeacherApi; onError: (e: unknown) => void }) {
  const [rows, setRows] = useState<StudentRow[] | null>(null);
  const [error, setError] = useState('');
  const load = useCallback(() => {
    api.students().then((r) => { setRows(r.students); setError(''); }, (e) => { onError(e); setError(message(e)); });
  }, [api, onError]);
  useEffect(load, [load]);

  return (
    <>
      <div className="tc-head">
        <h1>Öğrencilerim</h1>
        <a className="tc-button" href={api.exportUrl()} download>Sonuçları indir (CSV)</a>
      </div>
      {error ? <p className="tc-error" role="alert">{error}</p> : null}
      {rows === null ? <p role="status">Yükleniyor…</p> : rows.length === 0 ? (
        <p className="tc-muted">Henüz öğrenciniz yok. Aşağıdan ekleyebilirsiniz.</p>
      ) : (
        <div className="tc-scroll">
          <table className="tc-table tc-class">
            <caption className="tc-sr">Öğrenci listesi</caption>
            <thead>
              <tr>
                <th scope="col">Öğrenci</th><th scope="col">Sınıf</th><th scope="col">Program günü</th>
                <th scope="col">Tamamlanan gün</th><th scope="col">Son hız</th><th scope="col">Son anlama</th>
                <th scope="col">Bu hafta</th><th scope="col">Son etkinlik</th><th scope="col">Ödev</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.id}>
                  <th scope="row"><a href={`#/ogrenci/${r.id}`}>{r.fullName}</a></th>
                  <td>{r.gradeBand}</td>
                  <td>{r.programmeDay}</td>
                  <td>{r.daysCompleted} / 30</td>
                  <td>{num(r.lastVerifiedWpm, ' KDK')}</td>
                  <td>{r.lastComprehension === null ? '—' : `%${Math.round(r.lastComprehension)}`}</td>
                  <td>{r.daysActiveThisWeek} gün</td>
                  <td>{shortDate(r.lastActivityAt)}</td>
                  <td>{homeworkText(r.homework)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {rows && rows.length > 0 ? <ClassGrowth rows={rows} /> : null}
      <AddStudent api={api} onAdded={load} onError={onError} />
    </>
  );
}

/** Each student's first and latest verified speed, side by side. */
function ClassGrowth({ rows }: { rows: StudentRow[] }) {
  const measured = rows.flatMap((r) => {
    const speeds = (r.days ?? []).map((d) => d.verifiedWpm).filter((v): v is number => v !== null);
    return speeds.length ? [{ name: r.fullName, first: speeds[0], last: speeds[speeds.length - 1] }] : [];
  });
  return (
    <section aria-labelledby="tc-growth">
      <h2 id="tc-growth">Sınıfın hız gelişimi</h2>
      {measured.length
        ? <GrowthChart title="İlk ve son doğrulanmış okuma hızı (KDK)" rows={measured} />
        : <p className="tc-muted">Henüz doğrulanmış hız ölçümü yok.</p>}
    </section>
  );
}

function AddStudent({ api, onAdded, onError }: { api: TeacherApi; onAdded: () => void; onError: (e: unknown) => void }) {
  const [name, setName] = useState('');
  const [grade, setGrade] = useState('6-7');
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [created, setCreated] = useState<{ name: string; pin: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError('');
    if (name.trim().length < 2) { setError('Öğrencinin adını ve soyadını yazın.'); return; }
    if (pin && !/^\d{4,6}$/.test(pin)) { setError('Şifre 4–6 rakamdan oluşmalı ya da boş bırakılmalı.'); return; }
    setBusy(true);
    try {
      const r = await api.addStudent(name, grade, pin);
      setCreated({ name: r.student.fullName, pin: r.pin });
      setName('');
      setPin('');
      onAdded();
    } catch (err) {
      onError(err);
      setError(message(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section aria-labelledby="tc-add" className="tc-card tc-wide">
      <h2 id="tc-add">Öğrenci ekle</h2>
      <form onSubmit={submit} className="tc-row" noValidate>
        <div><label htmlFor="tc-new-name">Ad soyad</label>
          <input id="tc-new-name" value={name} onChange={(e) => setName(e.target.value)} maxLength={120} /></div>
        <div><label htmlFor="tc-new-grade">Sınıf</label>
          <select id="tc-new-grade" value={grade} onChange={(e) => setGrade(e.target.value)}>
            {GRADES.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
          </select></div>
        <div><label htmlFor="tc-new-pin">Şifre (isteğe bağlı)</label>
          <input id="tc-new-pin" inputMode="numeric" value={pin} onChange={(e) => setPin(e.target.value)} maxLength={6}
            aria-describedby="tc-new-pin-hint" />
          <small id="tc-new-pin-hint">Boş bırakırsanız 6 rakamlı bir şifre üretilir.</small></div>
        <div className="tc-row-end"><button type="submit" className="tc-primary" disabled={busy}>Ekle</button></div>
      </form>
      <p className="tc-error" role="alert">{error}</p>
      <div role="status">{created ? (
        <p className="tc-pin">{created.name} eklendi. Şifresi: <strong>{created.pin}</strong>. Bu şifreyi şimdi not edin; bir daha gösterilmeyecek.</p>
      ) : null}</div>
    </section>
  );
}

const BLOCK_MODES: Array<[string, string]> = [['standard', 'Standart'], ['reveal', 'Açılarak'], ['segmented', 'Bölümlü']];
const EYE_TASKS: Array<[string, string]> = [['count', 'Sayma'], ['press', 'Tuşa basma'], ['dual', 'İkili görev']];
const EYE_DURATIONS = [90, 120, 180, 240, 360];

interface HomeworkDraft { date: string; mode: 'daily' | 'list'; activities: string[]; settings: HomeworkSettings }

function StudentView({ api, id, catalog, now, onError }: { api: TeacherApi; id: string; catalog: CatalogEntry[]; now: () => number; onError: (e: unknown) => void }) {
  const [page, setPage] = useState<StudentPage | null>(null);
  const [error, setError] = useState('');
  const [pin, setPin] = useState<string | null>(null);
  const [confirmPin, setConfirmPin] = useState(false);
  const load = useCallback(() => {
    api.student(id).then((p) => { setPage(p); setError(''); }, (e) => { onError(e); setError(message(e)); });
  }, [api, id, onError]);
  useEffect(load, [load]);
  const [draft, setDraft] = useState<HomeworkDraft>(() => ({ date: istanbulDay(now()), mode: 'daily', activities: [], settings: {} }));

  if (!page) return <>{error ? <p className="tc-error" role="alert">{error}</p> : <p role="status">Yükleniyor…</p>}<p><a href="#/">← Öğrencilerim</a></p></>;
  const s = page.student;
  const days = page.days;
  const x = days.map((d) => d.programDay);

  const resetPin = async () => {
    setConfirmPin(false);
    try { setPin((await api.resetPin(id)).pin); } catch (e) { onError(e); setError(message(e)); }
  };

  return (
    <>
      <p><a href="#/">← Öğrencilerim</a></p>
      <div className="tc-head">
        <h1>{s.fullName}</h1>
        <span className="tc-muted">{s.gradeBand}. sınıf grubu · programın {s.programmeDay}. günü · {s.daysCompleted} / 30 gün tamamlandı</span>
      </div>
      {error ? <p className="tc-error" role="alert">{error}</p> : null}
      <dl className="tc-facts">
        <div><dt>Son doğrulanmış hız</dt><dd>{num(s.lastVerifiedWpm, ' KDK')}</dd></div>
        <div><dt>Son anlama</dt><dd>{s.lastComprehension === null ? '—' : `%${Math.round(s.lastComprehension)}`}</dd></div>
        <div><dt>Bu hafta etkin</dt><dd>{s.daysActiveThisWeek} gün</dd></div>
        <div><dt>Son etkinlik</dt><dd>{shortDate(s.lastActivityAt)}</dd></div>
      </dl>
      <div className="tc-charts">
        <Chart title="Doğrulanmış okuma hızı (KDK)" xLabel="Program günü" xValues={x} floor={0} empty="Henüz ölçülmüş bir gün yok."
          series={[{ name: 'Okuma hızı', unit: 'KDK', shape: 'circle', values: days.map((d) => d.verifiedWpm) }]} />
        <Chart title="Anlama (%)" xLabel="Program günü" xValues={x} floor={0} ceil={100} empty="Henüz ölçülmüş bir gün yok."
          series={[{ name: 'Anlama', unit: '%', shape: 'square', values: days.map((d) => d.comprehensionPercent) }]} />
        <Chart title="Günlük çalışma süresi (dakika)" xLabel="Program günü" xValues={x} floor={0} bars empty="Henüz gönderilmiş bir gün yok."
          series={[{ name: 'Süre', unit: 'dk', shape: 'triangle', values: days.map((d) => d.minutes) }]} />
      </div>

      <HomeworkForm api={api} id={id} catalog={catalog} draft={draft} setDraft={setDraft} today={istanbulDay(now())}
        onSaved={load} onError={onError} />
      <HomeworkList api={api} id={id} list={page.homework} onEdit={(h) => setDraft({
        date: h.dueDate, mode: h.mode, activities: h.activities,
        settings: { blockReadingMode: h.blockReadingMode, eyeDurationSeconds: h.eyeDurationSeconds, eyeTaskMode: h.eyeTaskMode, eyeBpm: h.eyeBpm },
      })} onChanged={load} onError={onError} />

      <section aria-labelledby="tc-pin-title" className="tc-card tc-wide">
        <h2 id="tc-pin-title">Öğrenci şifresi</h2>
        <p className="tc-muted">Yeni şifre oluşturulunca öğrenci bütün cihazlarda yeni şifresiyle yeniden giriş yapar; çalışmaları silinmez.</p>
        {confirmPin ? (
          <p>Yeni şifre oluşturulsun mu?{' '}
            <button type="button" className="tc-primary" onClick={resetPin}>Evet, yeni şifre oluştur</button>{' '}
            <button type="button" onClick={() => setConfirmPin(false)}>Vazgeç</button></p>
        ) : <button type="button" onClick={() => setConfirmPin(true)}>Yeni şifre oluştur</button>}
        <div role="status">{pin ? <p className="tc-pin">Yeni şifre: <strong>{pin}</strong>. Bu şifreyi şimdi not edin; bir daha gösterilmeyecek.</p> : null}</div>
      </section>
    </>
  );
}

function HomeworkForm({ api, id, catalog, draft, setDraft, today, onSaved, onError }: {
  api: TeacherApi; id: string; catalog: CatalogEntry[]; draft: HomeworkDraft; setDraft: (d: HomeworkDraft) => void;
  today: string; onSaved: () => void; onError: (e: unknown) => void;
}) {
  const [error, setError] = useState('');
  const [done, setDone] = useState('');
  const activities = catalog.filter((c) => c.code !== 'daily');
  const set = (patch: Partial<HomeworkDraft>) => setDraft({ ...draft, ...patch });
  const setting = (patch: Partial<HomeworkSettings>) => set({ settings: { ...draft.settings, ...patch } });
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError('');
    setDone('');
    if (!/^\d{4}-\d{2}-\d{2}$/.test(draft.date)) { setError('Geçerli bir tarih seçin.'); return; }
    if (draft.date < today) { setError('Geçmiş bir güne ödev verilemez.'); return; }
    if (draft.mode === 'list' && draft.activities.length === 0) { setError('Çalışma listesinde en az bir çalışma seçin.'); return; }
    const settings: HomeworkSettings = {};
    for (const [k, v] of Object.entries(draft.settings)) if (v !== undefined && v !== '') (settings as Record<string, unknown>)[k] = v;
    try {
      await api.setHomework(id, { date: draft.date, mode: draft.mode, activities: draft.mode === 'list' ? draft.activities : [], settings });
      setDone(`${shortDate(draft.date)} günü için ödev kaydedildi.`);
      onSaved();
    } catch (err) {
      onError(err);
      setError(message(err));
    }
  };
  return (
    <section aria-labelledby="tc-hw" className="tc-card tc-wide">
      <h2 id="tc-hw">Ödev ver</h2>
      <form onSubmit={submit} noValidate>
        <div className="tc-row">
          <div><label htmlFor="tc-hw-date">Ödev günü</label>
            <input id="tc-hw-date" type="date" min={today} value={draft.date} onChange={(e) => set({ date: e.target.value })} /></div>
          <fieldset className="tc-radios">
            <legend>Ödev türü</legend>
            <label><input type="radio" name="tc-hw-mode" checked={draft.mode === 'daily'} onChange={() => set({ mode: 'daily' })} /> Günlük program</label>
            <label><input type="radio" name="tc-hw-mode" checked={draft.mode === 'list'} onChange={() => set({ mode: 'list' })} /> Çalışma listesi</label>
          </fieldset>
        </div>
        {draft.mode === 'list' ? (
          <fieldset className="tc-checks">
            <legend>Çalışmalar</legend>
            {activities.map((c) => (
              <label key={c.code}>
                <input type="checkbox" checked={draft.activities.includes(c.code)} onChange={(e) => set({
                  activities: e.target.checked ? [...draft.activities, c.code] : draft.activities.filter((a) => a !== c.code),
                })} /> {c.label}
              </label>
            ))}
          </fieldset>
        ) : null}
        <details className="tc-settings">
          <summary>Ayarlar (isteğe bağlı)</summary>
          <div className="tc-row">
            <div><label htmlFor="tc-hw-block">Blok okuma türü</label>
              <select id="tc-hw-block" value={draft.settings.blockReadingMode ?? ''} onChange={(e) => setting({ blockReadingMode: (e.target.value || undefined) as HomeworkSettings['blockReadingMode'] })}>
                <option value="">Öğrencinin ayarı</option>{BLOCK_MODES.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
              </select></div>
            <div><label htmlFor="tc-hw-eyedur">Göz egzersizi süresi</label>
              <select id="tc-hw-eyedur" value={draft.settings.eyeDurationSeconds ?? ''} onChange={(e) => setting({ eyeDurationSeconds: e.target.value ? Number(e.target.value) : undefined })}>
                <option value="">Öğrencinin ayarı</option>{EYE_DURATIONS.map((d) => <option key={d} value={d}>{d} saniye</option>)}
              </select></div>
            <div><label htmlFor="tc-hw-eyetask">Göz görevi</label>
              <select id="tc-hw-eyetask" value={draft.settings.eyeTaskMode ?? ''} onChange={(e) => setting({ eyeTaskMode: (e.target.value || undefined) as HomeworkSettings['eyeTaskMode'] })}>
                <option value="">Öğrencinin ayarı</option>{EYE_TASKS.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
              </select></div>
            <div><label htmlFor="tc-hw-bpm">Göz ritmi (vuruş/dk)</label>
              <input id="tc-hw-bpm" type="number" min={40} max={240} step={5} value={draft.settings.eyeBpm ?? ''}
                onChange={(e) => setting({ eyeBpm: e.target.value ? Number(e.target.value) : undefined })} /></div>
          </div>
        </details>
        <p className="tc-error" role="alert">{error}</p>
        <p role="status" className="tc-ok">{done}</p>
        <button type="submit" className="tc-primary">Ödevi kaydet</button>
      </form>
    </section>
  );
}

function HomeworkList({ api, id, list, onEdit, onChanged, onError }: {
  api: TeacherApi; id: string; list: Homework[]; onEdit: (h: Homework) => void; onChanged: () => void; onError: (e: unknown) => void;
}) {
  const [error, setError] = useState('');
  const remove = async (h: Homework) => {
    try { await api.removeHomework(id, h.dueDate); onChanged(); } catch (e) { onError(e); setError(message(e)); }
  };
  return (
    <section aria-labelledby="tc-hwl" className="tc-card tc-wide">
      <h2 id="tc-hwl">Verilen ödevler</h2>
      <p className="tc-error" role="alert">{error}</p>
      {list.length === 0 ? <p className="tc-muted">Bu öğrenciye henüz ödev verilmedi.</p> : (
        <table className="tc-table">
          <thead><tr><th scope="col">Gün</th><th scope="col">Çalışmalar</th><th scope="col">Durum</th><th scope="col"><span className="tc-sr">İşlemler</span></th></tr></thead>
          <tbody>
            {list.map((h) => {
              const codes = h.mode === 'daily' ? ['daily'] : h.activities;
              const done = codes.filter((c) => h.completed.includes(c)).length;
              return (
                <tr key={h.id}>
                  <th scope="row">{shortDate(h.dueDate)}</th>
                  <td>{codes.map((c, i) => <span key={c} className="tc-tag">{h.completed.includes(c) ? '✓ ' : ''}{h.labels[i] ?? c}</span>)}</td>
                  <td>{done}/{codes.length} tamamlandı</td>
                  <td className="tc-actions">
                    <button type="button" onClick={() => onEdit(h)} aria-label={`${shortDate(h.dueDate)} ödevini düzenle`}>Düzenle</button>
                    <button type="button" onClick={() => remove(h)} aria-label={`${shortDate(h.dueDate)} ödevini sil`}>Sil</button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}
