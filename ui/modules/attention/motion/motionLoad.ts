// Loading the pictures of a scenario before its memory phase, so the timed phases never wait
// for a picture. Scenarios loaded once in this application run resolve at once.
import { loadPictureOnce, PictureLoadError } from '../pictures';
import { LX_MOTION_ART, type MotionScenario } from './motionRules';

export const MOTION_LOAD_LIMIT_MS = 12000;
export const MOTION_LOAD_MESSAGES = {
  noArt: 'Çalışma görseli bulunamadı.',
  timeout: 'Görseller hazırlanamadı. Yeniden deneyebilirsin.',
  error: 'Görsel açılamadı. Yeniden deneyebilirsin.',
  decode: 'Görsel okunamadı.',
} as const;

const loaded = new Set<string>();

export function lxLoadMotionScenario(scenario: MotionScenario): Promise<void> {
  if (loaded.has(scenario.id)) return Promise.resolve();
  const art = LX_MOTION_ART[scenario.id];
  if (!art) return Promise.reject(new Error(MOTION_LOAD_MESSAGES.noArt));
  const sources = [...new Set([art.background, ...art.sprites.map((s) => s.href)])];
  return Promise.all(sources.map((src) => loadPictureOnce(src, MOTION_LOAD_LIMIT_MS))).then(
    () => { loaded.add(scenario.id); },
    (e: unknown) => {
      const kind = e instanceof PictureLoadError ? e.kind : 'error';
      throw new Error(MOTION_LOAD_MESSAGES[kind]);
    },
  );
}

/** Forgets the loaded scenarios (tests). */
export function resetMotionLoads(): void { loaded.clear(); }
