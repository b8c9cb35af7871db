// Text measurement for row wrapping; without a drawing surface (tests, old engines) the
// rules' fallback of 11 px a character applies.
import { useLayoutEffect, useState, type RefObject } from 'react';
import { charMeasure, type Measure } from './rules';

let canvas: HTMLCanvasElement | null = null;

export function canvasMeasure(font: string): Measure {
  try {
    if (typeof document === 'undefined' || /jsdom/i.test(navigator.userAgent)) return charMeasure;
    canvas ??= document.createElement('canvas');
    const ctx = canvas.getContext('2d');
    if (!ctx) return charMeasure;
    ctx.font = font;
    const cache = new Map<string, number>();
    return (t) => {
      let w = cache.get(t);
      if (w === undefined) { ctx.font = font; w = ctx.measureText(t).width; cache.set(t, w); }
      return w;
    };
  } catch { return charMeasure; }
}

/** The element's width, followed on every resize. */
export function useElementWidth(ref: RefObject<HTMLElement | null>, fallback: number): number {
  const [width, setWidth] = useState(fallback);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    const read = () => { const w = el.clientWidth; setWidth(w > 0 ? w : fallback); };
    read();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const ro = new ResizeObserver(read);
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref, fallback]);
  return width;
}

export function fontFamilyOf(el: Element | null): string {
  try { return (el && getComputedStyle(el).fontFamily) || 'sans-serif'; } catch { return 'sans-serif'; }
}
