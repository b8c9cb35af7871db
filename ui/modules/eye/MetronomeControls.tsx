// The metronome panel of the eye exercise's setup: on/off, volume, a test click and the
// audio error, following every change the service publishes.
import { useEffect, useId, useState } from 'react';
import { eyeMetronome, type EyeMetronome } from './metronome';

export function LXEyeMetronomeControls({ movement, metronome = eyeMetronome() }: { movement: string; metronome?: EyeMetronome }) {
  const [state, setState] = useState(() => metronome.getState());
  const id = useId();
  useEffect(() => {
    setState(metronome.getState());
    return metronome.subscribe(setState);
  }, [metronome]);
  const eligible = metronome.eligible(movement);
  return (
    <fieldset className="lx-eye-metronome">
      <legend>Metronom</legend>
      {!eligible ? (
        <p className="lx-eye-note">Bu göz hareketinde metronom kullanılmaz.</p>
      ) : (
        <>
          <div className="lx-eye-metronome-row">
            <button type="button" className={state.enabled ? 'lx-chip lx-chip-on' : 'lx-chip'} aria-pressed={state.enabled}
              onClick={() => metronome.setEnabled(!state.enabled)}>{state.enabled ? 'Ses açık' : 'Ses kapalı'}</button>
            <label className="lx-eye-volume" htmlFor={`${id}-v`}>
              <span>Ses düzeyi</span>
              <input id={`${id}-v`} type="range" min={0} max={100} step={5} aria-label="Metronom ses düzeyi"
                value={Math.round(state.volume * 20) * 5} onChange={(e) => metronome.setVolume(Number(e.currentTarget.value) / 100)} />
            </label>
            <button type="button" className="lx-button lx-button-quiet" onClick={() => { void metronome.test(); }}>Sesi dene</button>
          </div>
          <p className="lx-eye-note">Ses, hareket temposunu izler. Her nesnede aynı vuruş duyulur.</p>
          <p className="lx-eye-status" role="status" data-lx-metronome-error="">{state.error}</p>
        </>
      )}
    </fieldset>
  );
}
