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
  /** Clicks for a new beat; false when the index is not higher than the last one or the session is not begun. */
  beat(index: number): boolean;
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
}

function browserOutput(): (() => AudioOutputLike) | null {
  const g = globalThis as { AudioContext?: new (o?: object) => unknown; webkitAudioContext?: new (o?: object) => unknown };
  const Ctor = g.AudioContext ?? g.webkitAudioContext;
  if (typeof Ctor !== 'function') return null;
  return () => new Ctor({ latencyHint: 'interactive' }) as unknown as AudioOutputLike;
}

interface Voice { osc: OscillatorLike; gain: GainLike }

export function createEyeMetronome(deps: MetronomeDeps = {}): EyeMetronome {
  const store = deps.store ?? persistentStore;
  const createOutput = deps.createOutput === undefined ? browserOutput() : deps.createOutput;
  const win = deps.win === undefined ? (typeof window !== 'undefined' ? window : null) : deps.win;
  const isHidden = deps.isHidden ?? (() => { try { return win?.document?.visibilityState === 'hidden'; } catch { return false; } });
  const setTimer = deps.setTimer ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));

  const setting = readMetronomeSetting(store.get(METRONOME_KEY));
  let enabled = setting.enabled;
  let volume = setting.volume;
  let output: AudioOutputLike | null = null;
  let error = '';
  let foreground = true;
  const sessions = new Set<SessionImpl>();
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
    voices = new Set<Voice>();
    prepare() { return prepare(); }
    begin() { this.running = true; this.last = -1; sessions.add(this); }
    beat(index: number): boolean {
      if (!this.running || !Number.isInteger(index) || index < 0 || index <= this.last) return false;
      this.last = index;
      this.silence();
      this.click();
      return true;
    }
    click() {
      const out = output;
      if (!enabled || volume <= 0 || !foreground || isHidden() || !out || out.state !== 'running') return;
      try {
        const t = out.currentTime;
        const osc = out.createOscillator();
        const gain = out.createGain();
        osc.type = 'sine';
        osc.frequency.setValueAtTime(CLICK_HZ, t);
        gain.gain.setValueAtTime(0, t);
        gain.gain.linearRampToValueAtTime(volume * 0.28, t + RISE_S);
        gain.gain.exponentialRampToValueAtTime(0.0001, t + FALL_S);
        osc.connect(gain);
        gain.connect(out.destination);
        const voice: Voice = { osc, gain };
        this.voices.add(voice);
        osc.onended = () => { this.voices.delete(voice); try { osc.disconnect(); gain.disconnect(); } catch { /* already gone */ } };
        osc.start(t);
        osc.stop(t + STOP_S);
      } catch { /* a click that cannot be made is simply not heard */ }
    }
    silence() {
      const t = output ? output.currentTime : 0;
      for (const v of this.voices) {
        try {
          v.gain.gain.cancelScheduledValues(t);
          v.gain.gain.setValueAtTime(0, t);
          v.osc.stop(t);
          v.osc.disconnect();
          v.gain.disconnect();
        } catch { /* already stopped */ }
      }
      this.voices.clear();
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
      win.addEventListener('focus', () => { foreground = true; });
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
