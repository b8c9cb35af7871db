// Drawing of the follow-and-remember scenes: the environment picture, the moving object cut
// from its sprite sheet, and its mark (`LXSeal`), in a scene space of 880 × 380 units.
import type { Ref } from 'react';
import {
  LX_MOTION_ART, MOTION_SCENE, objectX, placeObject, type LXSealKind, type MotionObject, type MotionScenario,
} from './motionRules';

/** One of the three line marks on a 32-unit grid, centred on (x, y) and `size` units large. */
export function LXSeal({ kind, x, y, size }: { kind: LXSealKind; x: number; y: number; size: number }) {
  const s = size / 32;
  const line = { fill: 'none', stroke: '#22303a', strokeWidth: 2.6, strokeLinecap: 'round' as const, strokeLinejoin: 'round' as const };
  let icon;
  if (kind === 'leaf') {
    icon = (
      <>
        <path d="M7 25 C5 14 12 6 25 6 C27 18 19 27 7 25 Z" {...line} />
        <path d="M7 25 L21 11" {...line} />
        <path d="M12 20 L12 14 M16 16 L20 17" {...line} />
      </>
    );
  } else if (kind === 'wave') {
    icon = (
      <>
        <path d="M4 10 q3 -4 6 0 t6 0 t6 0 t6 0" {...line} />
        <path d="M4 16 q3 -4 6 0 t6 0 t6 0 t6 0" {...line} />
        <path d="M4 22 q3 -4 6 0 t6 0 t6 0 t6 0" {...line} />
      </>
    );
  } else {
    const rays = Array.from({ length: 8 }, (_, i) => {
      const a = (i * Math.PI) / 4;
      return `M${16 + Math.cos(a) * 9} ${16 + Math.sin(a) * 9} L${16 + Math.cos(a) * 13} ${16 + Math.sin(a) * 13}`;
    }).join(' ');
    icon = (<><circle cx="16" cy="16" r="5" {...line} /><path d={rays} {...line} /></>);
  }
  return (
    <g transform={`translate(${x - size / 2} ${y - size / 2}) scale(${s})`} data-lx-seal={kind}>
      <circle cx="16" cy="16" r="15.5" fill="#ffffff" opacity="0.9" />
      {icon}
    </g>
  );
}

/** One object with its mark, at (x, y) of the scene. */
export function LXPhotoMotionObject({ scenario, object, x, y }: {
  scenario: MotionScenario; object: Pick<MotionObject, 'tint' | 'seal'>; x: number; y: number;
}) {
  const art = LX_MOTION_ART[scenario.id];
  if (!art) return null;
  const p = placeObject(scenario, art, object.tint);
  const b = p.sprite.box;
  return (
    <g transform={`translate(${x} ${y})`}>
      {p.shadow ? <ellipse cx="0" cy={p.foot + 1} rx={0.38 * p.w} ry="3.2" fill="#000" opacity="0.16" /> : null}
      <svg x={p.left} y={p.top} width={p.w} height={p.h} viewBox={`${b.x} ${b.y} ${b.width} ${b.height}`} overflow="hidden">
        <image href={p.sprite.href} width={p.sprite.imageSize.width} height={p.sprite.imageSize.height} />
      </svg>
      <LXSeal kind={object.seal} x={p.markX} y={p.markY} size={28} />
    </g>
  );
}

/**
 * The scene: background from the top-left corner, 880 wide and `backgroundHeight` high, and the
 * object at its position (0 … 1 of the travel). In preview the target sample stands at 450 and a
 * sample with the other tint and the target's mark at 210.
 */
export function LXPhotoMotionScene({ scenario, object, position, preview = false, label }: {
  scenario: MotionScenario; object: Pick<MotionObject, 'tint' | 'seal'> | null; position: number; preview?: boolean; label?: string;
}) {
  const art = LX_MOTION_ART[scenario.id];
  if (!art) return null;
  return (
    <svg className="lx-motion-scene" viewBox={`0 0 ${MOTION_SCENE.width} ${MOTION_SCENE.height}`} role="img" aria-label={label ?? scenario.name}>
      <image href={art.background} x="0" y="0" width={MOTION_SCENE.width} height={art.backgroundHeight} preserveAspectRatio="xMinYMin slice" />
      {preview ? (
        <>
          <LXPhotoMotionObject scenario={scenario} object={{ tint: scenario.otherTint, seal: scenario.seal }} x={210} y={MOTION_SCENE.objectY} />
          <LXPhotoMotionObject scenario={scenario} object={{ tint: scenario.tint, seal: scenario.seal }} x={MOTION_SCENE.previewX} y={MOTION_SCENE.objectY} />
        </>
      ) : object ? (
        <LXPhotoMotionObject scenario={scenario} object={object} x={objectX(position)} y={MOTION_SCENE.objectY} />
      ) : null}
    </svg>
  );
}

// The moving layer is only as large as an object (at most 150 units wide, its mark and shadow
// inside), so the compositor moves a small picture, not a scene-sized transparent one.
const LAYER = { x: MOTION_SCENE.startX - 80, y: 90, width: 160, height: 210 };
/** The travel (670 units) as a share of the layer's own width, the unit of its translation. */
export const TRAVEL_SHARE = MOTION_SCENE.travel / LAYER.width;
const pct = (v: number, of: number) => `${((v / of) * 100).toFixed(4)}%`;

/** Places the moving layer of `LXMotionStage` at a travel position (0 … 1): one transform, no repaint. */
export function placeMovingLayer(layer: HTMLElement | null, position: number): void {
  if (!layer) return;
  const p = Math.max(0, Math.min(1, position));
  layer.style.transform = `translate3d(${(p * TRAVEL_SHARE * 100).toFixed(4)}%, 0, 0)`;
  layer.setAttribute('data-lx-position', p.toFixed(4));
}

/**
 * The scene while objects travel: the background drawn once, the object in a layer of its own
 * above it, drawn at the start of its path and moved by a transform only, so a display frame
 * changes nothing but the layer's position.
 */
export function LXMotionStage({ scenario, object, layerRef, label }: {
  scenario: MotionScenario; object: Pick<MotionObject, 'tint' | 'seal'>; layerRef: Ref<HTMLDivElement>; label?: string;
}) {
  const art = LX_MOTION_ART[scenario.id];
  if (!art) return null;
  const view = `0 0 ${MOTION_SCENE.width} ${MOTION_SCENE.height}`;
  return (
    <div className="lx-motion-stage" role="img" aria-label={label ?? scenario.name}>
      <svg className="lx-motion-scene" viewBox={view} aria-hidden="true">
        <image href={art.background} x="0" y="0" width={MOTION_SCENE.width} height={art.backgroundHeight} preserveAspectRatio="xMinYMin slice" />
      </svg>
      <div ref={layerRef} className="lx-motion-layer" data-lx-object="" data-lx-position="0.0000"
        style={{ left: pct(LAYER.x, MOTION_SCENE.width), top: pct(LAYER.y, MOTION_SCENE.height), width: pct(LAYER.width, MOTION_SCENE.width), height: pct(LAYER.height, MOTION_SCENE.height) }}>
        <svg viewBox={`${LAYER.x} ${LAYER.y} ${LAYER.width} ${LAYER.height}`} aria-hidden="true">
          <LXPhotoMotionObject scenario={scenario} object={object} x={objectX(0)} y={MOTION_SCENE.objectY} />
        </svg>
      </div>
    </div>
  );
}

/** The target sample alone, centred (the rule screen). */
export function MotionTargetSample({ scenario }: { scenario: MotionScenario }) {
  return (
    <svg className="lx-motion-sample" viewBox="-100 -115 200 220" role="img" aria-label="Hedef örneği">
      <LXPhotoMotionObject scenario={scenario} object={{ tint: scenario.tint, seal: scenario.seal }} x={0} y={0} />
    </svg>
  );
}
