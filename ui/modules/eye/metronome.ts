// The eye metronome: one audio service for the whole window that clicks on the beats of the
// jump-like and scanning eye paths. Each exercise screen takes its own beat session from it.
import { parseJSON, persistentStore, type GuardedStore } from '../../store';
import { eyeMovement } from './eyeRules';

export const METRONOME_KEY = 'lx_eye_metronome_v1';
export const NO_AUDIO = 'Bu bilgisayarda ses desteği kullanılamıyor.';
export const AUDIO_NOT_STARTED = 'Ses başlayamadı. Sesi dene düğmesini kullanabilirsin.';
export const AUDIO_CREATE_FAILED = 'Ses başlatılamadı; çalışma sessiz devam edebilir.';

const CLICK_HZ = 760;
const RISE_S = 0.003;
const FALL_S = 0.032;
const STOP_S = 0.035;
// An output that does not answer its resume in this time counts as not started.
const RESUME_WAIT_MS = 3000;

export interface MetronomeSetting { enabled: boolean; volume: number }

/** Reads the stored setting field by field: a wrong type keeps that field's default. */
export function readMetronomeSetting(text: string | null): MetronomeSetting {
  const out: MetronomeSetting = { enabled: true, volume: 0.35 };
  const raw = parseJSON(text);
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return out;
  const r = raw as Record<string, unknown>;
  if (typeof r.enabled === 'boolean') out.enabled = r.enabled;
  if (typeof r.volume === 'number' && Number.isFinite(r.volume)) out.volume = Math.min(1, Math.max(0, r.volume));
  return out;
}

// The parts of the Web Audio interface the metronome uses, so tests can hand in their own.
export interface AudioParamLike {
  setValueAtTime(v: number, t: number): unknown;
  linearRampToValueAtTime(v: number, t: number): unknown;
  exponentialRampToValueAtTime(v: number, t: number): unknown;
  cancelScheduledValues(t: number): unknown;
}
export interface AudioNodeLike { connect(dest: unknown): unknown; disconnect(): void }
export interface OscillatorLike extends AudioNodeLike {
  type: string;
  frequency: AudioParamLike;
  start(t: number): void;
  stop(t: number): void;
  onended: (() => void) | null;
}
export interface GainLike extends AudioNodeLike { gain: AudioParamLike }
export interface AudioOutputLike {
  readonly state: string;
  readonly currentTime: number;
  readonly destination: unknown;
  /** Which moment of the audio clock is being heard now, in the page's clock. */
  getOutputTimestamp?(): { contextTime?: number; performanceTime?: number };
  readonly outputLatency?: number;
  readonly baseLatency?: number;
  resume(): Promise<void>;
  createOscillator(): OscillatorLike;
  createGain(): GainLike;
  onstatechange: (() => void) | null;
}

export interface MetronomeState {
  enabled: boolean;
  volume: number;
  supported: boolean;
  error: string;
  /** State of the audio output: "none" before it is created, else its own state. */
  audioState: string;
}

export interface BeatSession {
  /** Makes the audio output ready; call it inside the start gesture. */
  prepare(): Promise<boolean>;
  begin(): void;
  /**
   * Clicks for a new beat; false when the index is not higher than the last one or the
   * session is not begun. `at` is the beat's planned time on the page clock
   * (performance.now()): the click is scheduled on the audio clock to be heard then, or at
   * once when that moment has passed or is not given.
   */
  beat(index: number, at?: number): boolean;
  silence(): void;
  stop(): void;
  dispose(): void;
}

export interface EyeMetronome {
  readonly version: 'visual_beat_sync_v1';
  eligible(movement: string): boolean;
  getState(): MetronomeState;
  subscribe(listener: (s: MetronomeState) => void): () => void;
  setEnabled(value: boolean): void;
  setVolume(value: number): void;
  test(): Promise<void>;
  createSession(): BeatSession;
}

export interface MetronomeDeps {
  store?: GuardedStore;
  /** Creates the audio output; absent when the environment has no audio support. */
  createOutput?: (() => AudioOutputLike) | null;
  /** Window notifications (visibility, focus); absent outside a browser. */
  win?: Window | null;
  isHidden?: () => boolean;
  setTimer?: (fn: () => void, ms: number) => unknown;
  /** The page clock the beat times are given in (performance.now()). */
  now?: () => number;
}

/**
 * The audio-clock time at which a sound is heard at `at` (page clock, ms). The output's own
 * timestamp pairs a moment of the audio clock with the page-clock time it is heard; without
 * a believable one, the audio clock's present is taken to be heard after the output's
 * latencies. A timestamp is believed when the delay it implies for the present of the audio
 * clock lies between 0 and half a second: some engines report a page time that runs away
 * from the page clock (WebKitGTK 2.50 advances it at twice the rate).
 */
export function audioTimeFor(out: AudioOutputLike, at: number, now: number, present: number = out.currentTime): number {
  let stamp: { contextTime?: number; performanceTime?: number } | undefined;
  try { stamp = out.getOutputTimestamp?.(); } catch { stamp = undefined; }
  const ct = stamp?.contextTime;
  const pt = stamp?.performanceTime;
  if (typeof ct === 'number' && typeof pt === 'number' && Number.isFinite(ct) && Number.isFinite(pt) && pt > 0) {
    const delay = pt + (out.currentTime - ct) * 1000 - now;
    if (delay >= -10 && delay <= 500) return ct + (at - pt) / 1000;
  }
  const latency = (Number.isFinite(out.outputLatency) ? out.outputLatency! : 0) + (Number.isFinite(out.baseLatency) ? out.baseLatency! : 0);
  return present + (at - now) / 1000 - latency;
}

// How long pairings of the audio clock with the page clock are kept (ms).
const PAIRING_MS = 5000;

function browserOutput(): (() => AudioOutputLike) | null {
  const g = globalThis as { AudioContext?: new (o?: object) => unknown; webkitAudioContext?: new (o?: object) => unknown };
  const Ctor = g.AudioContext ?? g.webkitAudioContext;
  if (typeof Ctor !== 'function') return null;
  return () => new Ctor({ latencyHint: 'interactive' }) as unknown as AudioOutputLike;
}

interface Voice { osc: OscillatorLike; gain: GainLike; start: number }

export function createEyeMetronome(deps: MetronomeDeps = {}): EyeMetronome {
  const store = deps.store ?? persistentStore;
  const createOutput = deps.createOutput === undefined ? browserOutput() : deps.createOutput;
  const win = deps.win === undefined ? (typeof window !== 'undefined' ? window : null) : deps.win;
  const isHidden = deps.isHidden ?? (() => { try { return win?.document?.visibilityState === 'hidden'; } catch { return false; } });
  const setTimer = deps.setTimer ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const now = deps.now ?? (() => performance.now());

  const setting = readMetronomeSetting(store.get(METRONOME_KEY));
  let enabled = setting.enabled;
  let volume = setting.volume;
  let output: AudioOutputLike | null = null;
  let error = '';
  let foreground = true;
  const sessions = new Set<SessionImpl>();
  // Some engines move currentTime in steps of the output's buffer (WebKitGTK: up to ~35 ms), so
  // one reading paired with the page clock can be a buffer behind. The highest pairing of the
  // last seconds is the freshest reading: the audio clock's present is taken from it.
  let pairings: { at: number; offset: number }[] = [];
  let pairedOutput: AudioOutputLike | null = null;
  const presentOf = (out: AudioOutputLike, pageNow: number): number => {
    if (pairedOutput !== out) { pairings = []; pairedOutput = out; }
    pairings = pairings.filter((p) => pageNow - p.at <= PAIRING_MS && p.at <= pageNow);
    pairings.push({ at: pageNow, offset: out.currentTime - pageNow / 1000 });
    let best = -Infinity;
    for (const p of pairings) best = Math.max(best, p.offset);
    return Math.max(out.currentTime, pageNow / 1000 + best);
  };
  const audioTime = (out: AudioOutputLike, at: number): number => {
    const pageNow = now();
    return audioTimeFor(out, at, pageNow, presentOf(out, pageNow));
  };
  const listeners = new Set<(s: MetronomeState) => void>();

  const getState = (): MetronomeState => ({
    enabled, volume, supported: createOutput !== null, error, audioState: output ? String(output.state) : 'none',
  });
  const publish = () => {
    const s = getState();
    for (const l of [...listeners]) { try { l(s); } catch { /* one listener's fault stays its own */ } }
  };
  const persist = () => { store.set(METRONOME_KEY, JSON.stringify({ enabled, volume })); };
  const silenceAll = () => { for (const s of sessions) s.silence(); };

  async function prepare(): Promise<boolean> {
    if (!createOutput) { error = NO_AUDIO; publish(); return false; }
    try {
      if (!output || output.state === 'closed') {
        output = createOutput();
        output.onstatechange = () => publish();
      }
    } catch {
      output = null;
      error = AUDIO_CREATE_FAILED;
      publish();
      return false;
    }
    const out = output;
    try {
      if (out.state === 'suspended') {
        // The resume is asked for before the first await, so it stays inside the gesture.
        let timer: unknown;
        const waited = new Promise<void>((_ok, fail) => { timer = setTimer(() => fail(new Error('timeout')), RESUME_WAIT_MS); });
        try { await Promise.race([out.resume(), waited]); } finally { clearTimeout(timer as ReturnType<typeof setTimeout>); }
      }
    } catch {
      error = AUDIO_NOT_STARTED;
      publish();
      return false;
    }
    const running = out.state === 'running';
    error = running ? '' : AUDIO_NOT_STARTED;
    publish();
    return running;
  }

  class SessionImpl implements BeatSession {
    running = false;
    last = -1;
    // Planned time of the last accepted beat (page clock), NaN when it was to sound at once.
    lastAt = Number.NaN;
    voices = new Set<Voice>();
    prepare() { return prepare(); }
    begin() { this.running = true; this.last = -1; this.lastAt = Number.NaN; sessions.add(this); }
    beat(index: number, at?: number): boolean {
      if (!this.running || !Number.isInteger(index) || index < 0 || index <= this.last) return false;
      this.last = index;
      this.lastAt = typeof at === 'number' && Number.isFinite(at) ? at : Number.NaN;
      this.click(this.lastAt);
      return true;
    }
    /** Back in the foreground: the last beat's click, silenced or never made, sounds if its time is still ahead. */
    refocus() {
      const out = output;
      if (!this.running || Number.isNaN(this.lastAt) || !out || this.voices.size > 0) return;
      if (audioTime(out, this.lastAt) > out.currentTime) this.click(this.lastAt);
    }
    click(at: number) {
      const out = output;
      if (!enabled || volume <= 0 || !foreground || isHidden() || !out || out.state !== 'running') return;
      try {
        const t = Number.isNaN(at) ? out.currentTime : Math.max(out.currentTime, audioTime(out, at));
        // A new beat cuts the clicks before it short where they would still sound.
        this.silence(t);
        const osc = out.createOscillator();
        const gain = out.createGain();
        osc.type = 'sine';
        osc.frequency.setValueAtTime(CLICK_HZ, t);
        gain.gain.setValueAtTime(0, t);
        gain.gain.linearRampToValueAtTime(volume * 0.28, t + RISE_S);
        gain.gain.exponentialRampToValueAtTime(0.0001, t + FALL_S);
        osc.connect(gain);
        gain.connect(out.destination);
        const voice: Voice = { osc, gain, start: t };
        this.voices.add(voice);
        osc.onended = () => { this.voices.delete(voice); try { osc.disconnect(); gain.disconnect(); } catch { /* already gone */ } };
        osc.start(t);
        osc.stop(t + STOP_S);
      } catch { /* a click that cannot be made is simply not heard */ }
    }
    /**
     * Silences this session's clicks from audio time `from` on (default: now). A click that
     * would begin at or after that moment never sounds; one sounding then is cut there; one
     * over by then is left to end.
     */
    silence(from?: number) {
      const nowT = output ? output.currentTime : 0;
      const t = from === undefined ? nowT : Math.max(nowT, from);
      for (const v of [...this.voices]) {
        if (from !== undefined && v.start + STOP_S <= t) continue;
        try {
          v.gain.gain.cancelScheduledValues(t);
          v.gain.gain.setValueAtTime(0, t);
          v.osc.stop(t);
          if (from === undefined || v.start >= t) { v.osc.disconnect(); v.gain.disconnect(); }
        } catch { /* already stopped */ }
        if (from === undefined || v.start >= t) this.voices.delete(v);
      }
    }
    stop() { this.running = false; this.silence(); }
    dispose() { this.stop(); sessions.delete(this); }
  }

  if (win) {
    try {
      win.document?.addEventListener?.('visibilitychange', () => { if (isHidden()) silenceAll(); });
      win.addEventListener('pagehide', silenceAll);
      win.addEventListener('beforeunload', silenceAll);
      win.addEventListener('blur', () => { foreground = false; silenceAll(); });
      win.addEventListener('focus', () => { foreground = true; for (const s of sessions) s.refocus(); });
    } catch { /* no notifications: clicks follow the setting alone */ }
  }

  return {
    version: 'visual_beat_sync_v1',
    eligible(movement) {
      const m = eyeMovement(movement);
      return m.id === movement && (m.cat === 'sakkad' || m.cat === 'tarama');
    },
    getState,
    subscribe(listener) {
      listeners.add(listener);
      return () => { listeners.delete(listener); };
    },
    setEnabled(value) {
      enabled = value === true;
      if (!enabled) silenceAll();
      persist();
      publish();
      if (enabled) void prepare();
    },
    setVolume(value) {
      if (typeof value !== 'number' || !Number.isFinite(value)) return;
      volume = Math.min(1, Math.max(0, value));
      if (volume === 0) silenceAll();
      persist();
      publish();
    },
    async test() {
      if (!enabled) { enabled = true; persist(); publish(); }
      const ok = await prepare();
      if (!ok) return;
      const s = new SessionImpl();
      s.begin();
      s.beat(0);
      setTimer(() => s.dispose(), 60);
    },
    createSession() { return new SessionImpl(); },
  };
}

let shared: EyeMetronome | null = null;

/** The one metronome of this window, created on first use and put on the window. */
export function eyeMetronome(): EyeMetronome {
  if (!shared) {
    shared = createEyeMetronome();
    try { (globalThis as { LXEyeMetronome?: EyeMetronome }).LXEyeMetronome = shared; } catch { /* read-only global */ }
  }
  return shared;
}
