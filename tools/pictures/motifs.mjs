// Drawing vocabulary of the pattern pictures: small vector glyphs (a flower, a leaf, a kite …)
// and the ways they are laid out over a 1000 × 667 picture (scatter, jittered grid, bands).
// Everything takes the pattern's own random source, so a picture is the same on every run.
export const W = 1000;
export const H = 667;

export function kit(rand) {
  const r = (a, b) => a + rand() * (b - a);
  const ri = (a, b) => Math.floor(r(a, b + 1));
  const pick = (list) => list[Math.floor(rand() * list.length) % list.length];
  const f = (n) => Math.round(n * 10) / 10;
  const at = (x, y, rot, s, body) => `<g transform="translate(${f(x)} ${f(y)}) rotate(${f(rot)}) scale(${f(s * 100) / 100})">${body}</g>`;

  /** Places n glyphs at random spots keeping a minimum distance (dart throwing), wrapping at the borders. */
  const scatter = (n, minDist, draw) => {
    const pts = [];
    let tries = 0;
    while (pts.length < n && tries < n * 60) {
      tries += 1;
      const x = r(-40, W + 40);
      const y = r(-40, H + 40);
      if (pts.every((p) => (p.x - x) ** 2 + (p.y - y) ** 2 >= minDist ** 2)) pts.push({ x, y });
    }
    return pts.map((p, i) => draw(p.x, p.y, i)).join('');
  };
  /** A grid of cells with every cell drawn by `draw` (column, row, x, y); odd rows may be offset. */
  const grid = (dx, dy, draw, offset = 0) => {
    let out = '';
    for (let row = -1; row * dy < H + dy; row += 1) {
      for (let col = -1; col * dx < W + dx; col += 1) {
        out += draw(col, row, col * dx + (row % 2 ? offset : 0), row * dy);
      }
    }
    return out;
  };
  const wavePath = (y0, amp, len, phase, step = 8) => {
    let d = `M-20 ${f(y0 + amp * Math.sin(phase))}`;
    for (let x = -20; x <= W + 20; x += step) d += ` L${x} ${f(y0 + amp * Math.sin(phase + (x / len) * Math.PI * 2))}`;
    return d;
  };
  const noisyPath = (pts) => `M${pts.map((p) => `${f(p[0])} ${f(p[1])}`).join(' L')}`;
  /** A closed blob around (0,0) of radius about rad, n lobes of random height. */
  const blob = (rad, n = 9, rough = 0.25) => {
    const pts = [];
    for (let i = 0; i < n; i += 1) {
      const a = (i / n) * Math.PI * 2;
      const rr = rad * (1 - rough + rand() * rough * 2);
      pts.push([Math.cos(a) * rr, Math.sin(a) * rr]);
    }
    let d = `M${f((pts[0][0] + pts[n - 1][0]) / 2)} ${f((pts[0][1] + pts[n - 1][1]) / 2)}`;
    for (let i = 0; i < n; i += 1) {
      const p = pts[i];
      const q = pts[(i + 1) % n];
      d += ` Q${f(p[0])} ${f(p[1])} ${f((p[0] + q[0]) / 2)} ${f((p[1] + q[1]) / 2)}`;
    }
    return `${d}Z`;
  };
  /** Fine speckle over the whole picture, so that no two windows of a plain area look alike. */
  const speckle = (n, colors, size = [1.5, 4], opacity = 0.5) => {
    let out = `<g opacity="${opacity}">`;
    for (let i = 0; i < n; i += 1) out += `<circle cx="${f(r(0, W))}" cy="${f(r(0, H))}" r="${f(r(size[0], size[1]))}" fill="${pick(colors)}"/>`;
    return `${out}</g>`;
  };

  const g = {
    flower(petals, rad, petal, center, stroke = 'none') {
      let s = '';
      for (let i = 0; i < petals; i += 1) {
        s += `<ellipse cx="0" cy="${f(-rad * 0.55)}" rx="${f(rad * 0.32)}" ry="${f(rad * 0.55)}" fill="${petal}" stroke="${stroke}" stroke-width="2" transform="rotate(${f((360 / petals) * i)})"/>`;
      }
      return `${s}<circle r="${f(rad * 0.26)}" fill="${center}"/><circle r="${f(rad * 0.1)}" fill="#fff8" />`;
    },
    leaf(len, fill, vein = '#ffffff88', veins = 3) {
      let s = `<path d="M0 0 C${f(len * 0.3)} ${f(-len * 0.32)} ${f(len * 0.75)} ${f(-len * 0.28)} ${len} 0 C${f(len * 0.75)} ${f(len * 0.28)} ${f(len * 0.3)} ${f(len * 0.32)} 0 0Z" fill="${fill}"/>`;
      s += `<path d="M0 0 L${f(len * 0.92)} 0" stroke="${vein}" stroke-width="2.2" fill="none"/>`;
      for (let i = 1; i <= veins; i += 1) {
        const x = (len * i) / (veins + 1);
        s += `<path d="M${f(x)} 0 l${f(len * 0.12)} ${f(-len * 0.13)} M${f(x)} 0 l${f(len * 0.12)} ${f(len * 0.13)}" stroke="${vein}" stroke-width="1.6" fill="none"/>`;
      }
      return s;
    },
    fruit(rad, fill, leafFill) {
      return `<circle r="${rad}" fill="${fill}"/><circle cx="${f(-rad * 0.35)}" cy="${f(-rad * 0.35)}" r="${f(rad * 0.25)}" fill="#ffffff55"/><path d="M0 ${-rad} q2 -10 6 -14" stroke="#5b3a1e" stroke-width="3" fill="none"/><g transform="translate(4 ${-rad - 10}) rotate(-30)">${g.leaf(rad * 0.9, leafFill)}</g>`;
    },
    paw(fill) {
      return `<ellipse cx="0" cy="8" rx="13" ry="11" fill="${fill}"/>${[-14, -5, 5, 14].map((x, i) => `<ellipse cx="${x}" cy="${i === 0 || i === 3 ? -6 : -12}" rx="5" ry="6.5" fill="${fill}"/>`).join('')}`;
    },
    boot(fill) {
      return `<path d="M-8 -26 C8 -30 14 -14 12 0 C11 14 6 24 -2 26 C-12 27 -14 14 -12 0 C-11 -12 -18 -24 -8 -26Z" fill="${fill}"/><path d="M-10 8 h20 M-11 14 h20" stroke="#fff6" stroke-width="2"/>`;
    },
    tri(size, fill) { return `<path d="M0 ${-size} L${f(size * 0.87)} ${f(size / 2)} L${f(-size * 0.87)} ${f(size / 2)}Z" fill="${fill}"/>`; },
    diamond(w, h, fill, inner) { return `<path d="M0 ${-h} L${w} 0 L0 ${h} L${-w} 0Z" fill="${fill}"/>${inner ? `<path d="M0 ${f(-h * 0.5)} L${f(w * 0.5)} 0 L0 ${f(h * 0.5)} L${f(-w * 0.5)} 0Z" fill="${inner}"/>` : ''}`; },
    spiral(turns, rad, stroke, width = 5) {
      let d = 'M0 0';
      for (let t = 0; t <= turns * Math.PI * 2; t += 0.25) d += ` L${f(Math.cos(t) * (rad * t) / (turns * Math.PI * 2))} ${f(Math.sin(t) * (rad * t) / (turns * Math.PI * 2))}`;
      return `<path d="${d}" stroke="${stroke}" stroke-width="${width}" fill="none" stroke-linecap="round"/>`;
    },
    star(points, outer, inner, fill) {
      let d = '';
      for (let i = 0; i < points * 2; i += 1) {
        const a = (Math.PI * i) / points - Math.PI / 2;
        const rr = i % 2 ? inner : outer;
        d += `${i ? 'L' : 'M'}${f(Math.cos(a) * rr)} ${f(Math.sin(a) * rr)} `;
      }
      return `<path d="${d}Z" fill="${fill}"/>`;
    },
    kite(fill, fill2, tail) {
      return `<path d="M0 -40 L28 -4 L0 44 L-28 -4Z" fill="${fill}"/><path d="M0 -40 L28 -4 L0 -4Z M0 44 L-28 -4 L0 -4Z" fill="${fill2}"/><path d="M0 -40 V44 M-28 -4 H28" stroke="#3b3b3b" stroke-width="1.5"/><path d="M0 44 q10 16 0 30 q-10 16 0 32" stroke="${tail}" stroke-width="2.5" fill="none"/>${[58, 80].map((y) => `<path d="M-6 ${y} l12 -6 l0 12Z" fill="${tail}"/>`).join('')}`;
    },
    fan(rad, fill, line, ribs = 7) {
      let s = `<path d="M0 0 L${-rad} 0 A${rad} ${rad} 0 0 1 ${rad} 0Z" fill="${fill}"/>`;
      for (let i = 0; i <= ribs; i += 1) {
        const a = Math.PI + (Math.PI * i) / ribs;
        s += `<path d="M0 0 L${f(Math.cos(a) * rad)} ${f(Math.sin(a) * rad)}" stroke="${line}" stroke-width="2"/>`;
      }
      return `${s}<path d="M${f(-rad * 0.6)} 0 A${f(rad * 0.6)} ${f(rad * 0.6)} 0 0 1 ${f(rad * 0.6)} 0" stroke="${line}" stroke-width="2" fill="none"/><circle r="5" fill="${line}"/>`;
    },
    butterfly(c1, c2, body = '#3a2c2c') {
      return `<ellipse cx="-16" cy="-10" rx="17" ry="14" fill="${c1}" transform="rotate(-25 -16 -10)"/><ellipse cx="16" cy="-10" rx="17" ry="14" fill="${c1}" transform="rotate(25 16 -10)"/><ellipse cx="-11" cy="12" rx="10" ry="9" fill="${c2}"/><ellipse cx="11" cy="12" rx="10" ry="9" fill="${c2}"/><circle cx="-17" cy="-10" r="5" fill="#fff9"/><circle cx="17" cy="-10" r="5" fill="#fff9"/><rect x="-2.5" y="-18" width="5" height="38" rx="2.5" fill="${body}"/><path d="M-1 -18 q-6 -10 -10 -12 M1 -18 q6 -10 10 -12" stroke="${body}" stroke-width="1.5" fill="none"/>`;
    },
    jelly(fill, line) {
      let s = `<path d="M-30 0 C-30 -40 30 -40 30 0 Z" fill="${fill}"/><path d="M-30 0 q7.5 8 15 0 q7.5 8 15 0 q7.5 8 15 0 q7.5 8 15 0" fill="${fill}"/>`;
      for (let i = 0; i < 5; i += 1) s += `<path d="M${-20 + i * 10} 6 q${i % 2 ? 8 : -8} 20 0 40 q${i % 2 ? -8 : 8} 18 0 34" stroke="${line}" stroke-width="2.5" fill="none"/>`;
      return s;
    },
    key(fill) {
      return `<circle cx="-26" cy="0" r="14" fill="none" stroke="${fill}" stroke-width="7"/><rect x="-12" y="-3.5" width="50" height="7" fill="${fill}"/><rect x="24" y="3" width="6" height="11" fill="${fill}"/><rect x="33" y="3" width="5" height="8" fill="${fill}"/>`;
    },
    lock(fill, body) {
      return `<path d="M-14 -6 V-18 A14 14 0 0 1 14 -18 V-6" stroke="${fill}" stroke-width="6" fill="none"/><rect x="-20" y="-8" width="40" height="32" rx="5" fill="${body}"/><circle cy="5" r="4.5" fill="${fill}"/><rect x="-1.8" y="6" width="3.6" height="10" fill="${fill}"/>`;
    },
    cactus(fill, pot, spine = '#fff9') {
      return `<rect x="-11" y="-50" width="22" height="60" rx="11" fill="${fill}"/><path d="M-11 -12 h-10 a6 6 0 0 1 -6 -6 v-16 a5.5 5.5 0 0 1 11 0 v11 h5 Z M11 -20 h10 a6 6 0 0 0 6 -6 v-12 a5.5 5.5 0 0 0 -11 0 v8 h-5 Z" fill="${fill}"/><path d="M-4 -42 v40 M4 -42 v40" stroke="${spine}" stroke-width="1.5" stroke-dasharray="3 5"/><path d="M-17 10 h34 l-5 22 h-24Z" fill="${pot}"/>`;
    },
    snowflake(rad, stroke, width = 3) {
      let s = '';
      for (let i = 0; i < 6; i += 1) {
        s += `<g transform="rotate(${i * 60})"><path d="M0 0 V${-rad} M0 ${f(-rad * 0.45)} l${f(rad * 0.22)} ${f(-rad * 0.2)} M0 ${f(-rad * 0.45)} l${f(-rad * 0.22)} ${f(-rad * 0.2)} M0 ${f(-rad * 0.72)} l${f(rad * 0.15)} ${f(-rad * 0.14)} M0 ${f(-rad * 0.72)} l${f(-rad * 0.15)} ${f(-rad * 0.14)}" stroke="${stroke}" stroke-width="${width}" stroke-linecap="round" fill="none"/></g>`;
      }
      return s;
    },
    cup(fill, band) {
      return `<path d="M-22 -14 h44 l-5 30 a8 8 0 0 1 -8 7 h-18 a8 8 0 0 1 -8 -7Z" fill="${fill}"/><path d="M22 -6 a9 9 0 0 1 0 16" stroke="${fill}" stroke-width="5" fill="none"/><rect x="-21" y="-6" width="42" height="5" fill="${band}"/><ellipse cy="26" rx="30" ry="5" fill="${band}"/><path d="M-6 -22 q-5 -8 0 -14 M6 -22 q-5 -8 0 -14" stroke="#b9b2a6" stroke-width="2" fill="none"/>`;
    },
    teapot(fill, band) {
      return `<ellipse cy="0" rx="30" ry="24" fill="${fill}"/><path d="M28 -4 q18 -4 22 -20 l4 2 q-4 24 -24 30Z" fill="${fill}"/><path d="M-28 -8 a14 14 0 1 0 0 20" stroke="${fill}" stroke-width="5" fill="none"/><rect x="-14" y="-30" width="28" height="8" rx="4" fill="${band}"/><circle cy="-33" r="4" fill="${band}"/><path d="M-28 2 h56" stroke="${band}" stroke-width="4"/>`;
    },
    envelope(fill, line, stamp) {
      return `<rect x="-34" y="-22" width="68" height="44" rx="3" fill="${fill}"/><path d="M-34 -22 L0 4 L34 -22" stroke="${line}" stroke-width="2.5" fill="none"/><rect x="16" y="-18" width="13" height="15" fill="${stamp}" stroke="#fff" stroke-width="1.5" stroke-dasharray="2 2"/>`;
    },
    ladybug(fill) {
      return `<ellipse rx="16" ry="19" fill="${fill}"/><circle cy="-19" r="9" fill="#222"/><path d="M0 -12 V19" stroke="#222" stroke-width="2"/>${[[-8, -4], [8, -4], [-7, 9], [7, 9]].map(([x, y]) => `<circle cx="${x}" cy="${y}" r="3.6" fill="#222"/>`).join('')}`;
    },
    beetle(fill, line) {
      return `<ellipse rx="12" ry="17" fill="${fill}"/><circle cy="-18" r="7" fill="${line}"/><path d="M-12 -6 l-10 -6 M12 -6 l10 -6 M-12 4 l-12 0 M12 4 l12 0 M-11 12 l-9 7 M11 12 l9 7 M-3 -24 l-5 -8 M3 -24 l5 -8" stroke="${line}" stroke-width="2.2"/><path d="M0 -11 V17" stroke="${line}" stroke-width="1.6"/>`;
    },
    dragonfly(body, wing) {
      return `<ellipse cx="-18" cy="-8" rx="20" ry="6" fill="${wing}" transform="rotate(15 -18 -8)"/><ellipse cx="18" cy="-8" rx="20" ry="6" fill="${wing}" transform="rotate(-15 18 -8)"/><ellipse cx="-16" cy="6" rx="17" ry="5" fill="${wing}" transform="rotate(-12 -16 6)"/><ellipse cx="16" cy="6" rx="17" ry="5" fill="${wing}" transform="rotate(12 16 6)"/><rect x="-2.5" y="-16" width="5" height="50" rx="2.5" fill="${body}"/><circle cy="-18" r="5" fill="${body}"/>`;
    },
    fish(fill, line) {
      return `<path d="M-30 0 C-14 -18 16 -16 30 0 C16 16 -14 18 -30 0Z" fill="${fill}"/><path d="M26 0 L44 -12 L40 0 L44 12Z" fill="${fill}"/><circle cx="-18" cy="-3" r="3" fill="${line}"/><path d="M-8 -8 q4 8 0 16 M2 -9 q4 9 0 18" stroke="${line}" stroke-width="1.6" fill="none"/><path d="M-24 4 H22" stroke="#ffffff88" stroke-width="2"/>`;
    },
    spool(wood, thread) {
      return `<rect x="-18" y="-30" width="36" height="8" rx="2" fill="${wood}"/><rect x="-18" y="22" width="36" height="8" rx="2" fill="${wood}"/><rect x="-13" y="-22" width="26" height="44" fill="${thread}"/>${[-16, -8, 0, 8, 16].map((y) => `<path d="M-13 ${y} L13 ${y + 4}" stroke="#ffffff66" stroke-width="1.5"/>`).join('')}`;
    },
    umbrella(fill, fill2) {
      return `<path d="M-40 0 A40 40 0 0 1 40 0 q-6.7 -7 -13.3 0 q-6.7 -7 -13.3 0 q-6.7 -7 -13.3 0 q-6.7 -7 -13.3 0 q-6.7 -7 -13.3 0 q-6.7 -7 -13.3 0Z" fill="${fill}"/><path d="M0 -40 Q-14 -20 -13 0 M0 -40 Q14 -20 13 0" stroke="${fill2}" stroke-width="3" fill="none"/><path d="M0 0 V34 a6 6 0 0 1 -12 0" stroke="#4a3a30" stroke-width="3.5" fill="none"/>`;
    },
    pod(fill, seed) {
      return `<path d="M0 -34 C20 -20 20 20 0 34 C-20 20 -20 -20 0 -34Z" fill="${fill}"/><path d="M0 -30 V30" stroke="#00000033" stroke-width="2"/>${[-18, -6, 6, 18].map((y) => `<circle cx="${y % 12 ? 5 : -5}" cy="${y}" r="4.2" fill="${seed}"/>`).join('')}`;
    },
    hibiscus(petal, center) {
      let s = '';
      for (let i = 0; i < 5; i += 1) s += `<path d="M0 0 C-26 -18 -22 -50 0 -46 C22 -50 26 -18 0 0Z" fill="${petal}" stroke="#00000022" stroke-width="2" transform="rotate(${i * 72})"/>`;
      return `${s}<circle r="9" fill="${center}"/><path d="M0 0 L16 -22" stroke="${center}" stroke-width="3"/><circle cx="17" cy="-24" r="4" fill="#ffd25e"/>`;
    },
    lantern(fill, glow) {
      return `<path d="M0 -44 V-34" stroke="#3a3a3a" stroke-width="2"/><rect x="-9" y="-34" width="18" height="6" fill="#3a3a3a"/><path d="M-16 -28 C-26 -8 -26 12 -16 28 H16 C26 12 26 -8 16 -28Z" fill="${fill}"/><path d="M-8 -26 C-13 -8 -13 10 -8 26 M8 -26 C13 -8 13 10 8 26" stroke="${glow}" stroke-width="2.5" fill="none"/><rect x="-9" y="28" width="18" height="6" fill="#3a3a3a"/>`;
    },
    bird(fill, wing, beak = '#e9a23b') {
      return `<path d="M-34 6 C-26 -22 16 -26 26 -6 L40 -12 L30 2 C24 20 -16 26 -34 6Z" fill="${fill}"/><path d="M-12 -4 C-2 -20 16 -16 18 -2 C6 4 -6 4 -12 -4Z" fill="${wing}"/><circle cx="22" cy="-10" r="2.5" fill="#222"/><path d="M28 -10 l10 2 l-9 4Z" fill="${beak}"/><path d="M-34 6 l-12 -8 l2 14Z" fill="${wing}"/>`;
    },
    feather(fill, shaft) {
      let s = `<path d="M0 -50 C18 -30 16 20 0 50 C-16 20 -18 -30 0 -50Z" fill="${fill}"/>`;
      for (let y = -36; y <= 36; y += 9) s += `<path d="M0 ${y} l${y % 2 ? 12 : -12} ${-8}" stroke="#ffffff77" stroke-width="1.6"/><path d="M0 ${y} l${y % 2 ? -11 : 11} ${-7}" stroke="#00000022" stroke-width="1.4"/>`;
      return `${s}<path d="M0 -48 V62" stroke="${shaft}" stroke-width="2.6"/>`;
    },
    note(fill) {
      return `<ellipse cx="-8" cy="18" rx="9" ry="6.5" fill="${fill}" transform="rotate(-20 -8 18)"/><ellipse cx="20" cy="12" rx="9" ry="6.5" fill="${fill}" transform="rotate(-20 20 12)"/><path d="M0 16 V-22 L28 -28 V10" stroke="${fill}" stroke-width="3.5" fill="none"/><path d="M0 -22 L28 -28 V-20 L0 -14Z" fill="${fill}"/>`;
    },
    guitar(body, neck) {
      return `<circle cx="0" cy="14" r="20" fill="${body}"/><circle cx="0" cy="-8" r="14" fill="${body}"/><circle cx="0" cy="10" r="6" fill="#2b1d12"/><rect x="-3" y="-58" width="6" height="52" fill="${neck}"/><rect x="-6" y="-68" width="12" height="12" rx="2" fill="${neck}"/><path d="M-1 -56 V26 M1 -56 V26" stroke="#eee" stroke-width="0.8"/>`;
    },
    drum(fill, rim) {
      return `<ellipse cy="-14" rx="28" ry="9" fill="#f4efe2" stroke="${rim}" stroke-width="3"/><path d="M-28 -14 V16 A28 9 0 0 0 28 16 V-14" fill="${fill}"/><path d="M-28 -10 L-14 16 L0 -10 L14 16 L28 -10" stroke="#fff" stroke-width="2" fill="none"/><path d="M-30 -30 L-6 -16 M30 -30 L6 -16" stroke="#6a4a2a" stroke-width="3"/>`;
    },
    tree(fill, trunk) {
      return `<rect x="-5" y="10" width="10" height="28" fill="${trunk}"/><path d="M0 -50 L26 -10 H14 L32 18 H-32 L-14 -10 H-26Z" fill="${fill}"/><path d="M0 -38 V14" stroke="#ffffff44" stroke-width="2"/>`;
    },
    mushroom(cap, stem) {
      return `<path d="M-10 0 h20 l3 26 h-26Z" fill="${stem}"/><path d="M-30 2 C-30 -30 30 -30 30 2Z" fill="${cap}"/>${[[-14, -12], [6, -18], [16, -6], [-2, -6]].map(([x, y]) => `<circle cx="${x}" cy="${y}" r="3.6" fill="#fff"/>`).join('')}`;
    },
    acorn(nut, cap) {
      return `<ellipse cy="8" rx="12" ry="16" fill="${nut}"/><path d="M-14 -2 C-14 -16 14 -16 14 -2Z" fill="${cap}"/><path d="M0 -14 v-7" stroke="${cap}" stroke-width="3"/><path d="M-10 -6 h20 M-12 -1 h24" stroke="#00000033" stroke-width="1.5"/>`;
    },
    cat(fill) {
      return `<ellipse cx="0" cy="10" rx="18" ry="22" fill="${fill}"/><circle cy="-16" r="14" fill="${fill}"/><path d="M-13 -22 L-10 -38 L-2 -28Z M13 -22 L10 -38 L2 -28Z" fill="${fill}"/><path d="M18 22 q22 -4 16 -30" stroke="${fill}" stroke-width="6" fill="none" stroke-linecap="round"/><circle cx="-5" cy="-18" r="2" fill="#fff"/><circle cx="5" cy="-18" r="2" fill="#fff"/>`;
    },
    knot(c, width = 7) {
      return `<path d="M-30 0 C-30 -30 10 -30 10 0 C10 30 30 30 30 0 C30 -30 -10 -30 -10 0 C-10 30 -30 30 -30 0Z" stroke="${c}" stroke-width="${width}" fill="none"/><path d="M-30 0 C-30 -30 10 -30 10 0" stroke="#ffffff66" stroke-width="2" fill="none"/>`;
    },
    pomegranate(skin, seed) {
      let s = `<circle r="34" fill="${skin}"/><path d="M-8 -33 l-4 -12 l8 6 l4 -8 l4 8 l8 -6 l-4 12Z" fill="${skin}"/><path d="M-26 -6 C-20 -28 22 -28 28 -4 C24 18 -20 22 -26 -6Z" fill="#f6d9c2"/>`;
      for (let i = 0; i < 16; i += 1) s += `<ellipse cx="${f(-16 + (i % 5) * 8 + (Math.floor(i / 5) % 2) * 4)}" cy="${f(-12 + Math.floor(i / 5) * 8)}" rx="3.6" ry="4.4" fill="${seed}"/>`;
      return s;
    },
    stone(fill) { return `<path d="${blob(26, 8, 0.18)}" fill="${fill}"/><path d="M-12 -8 q8 -6 16 -2" stroke="#ffffff66" stroke-width="3" fill="none"/>`; },
    shell(fill, line) {
      let s = `<path d="M0 26 L-30 -6 A30 30 0 0 1 30 -6Z" fill="${fill}"/>`;
      for (let i = 0; i <= 6; i += 1) { const a = Math.PI + 0.35 + (i / 6) * (Math.PI - 0.7); s += `<path d="M0 26 L${f(Math.cos(a) * 30)} ${f(Math.sin(a) * 30 - 6)}" stroke="${line}" stroke-width="2"/>`; }
      return `${s}<rect x="-8" y="22" width="16" height="8" rx="3" fill="${line}"/>`;
    },
    lily(pad, petal) {
      return `<path d="M0 0 L34 -10 A36 36 0 1 1 30 14Z" fill="${pad}"/><path d="M0 0 L-24 -18 M0 0 L-28 10 M0 0 L4 -32 M0 0 L6 32" stroke="#ffffff44" stroke-width="2"/>${g.flower(8, 22, petal, '#f5c84c')}`;
    },
    lemon(fill) { return `<ellipse rx="24" ry="17" fill="${fill}"/><path d="M22 -4 l8 4 l-8 4 M-22 -4 l-8 4 l8 4" fill="${fill}"/><ellipse cx="-6" cy="-6" rx="8" ry="4" fill="#ffffff66"/>`; },
    lemonSlice(fill) {
      let s = `<circle r="24" fill="#fff6c9" stroke="${fill}" stroke-width="4"/>`;
      for (let i = 0; i < 8; i += 1) s += `<path d="M0 0 L${f(Math.cos((i / 8) * Math.PI * 2) * 19)} ${f(Math.sin((i / 8) * Math.PI * 2) * 19)}" stroke="${fill}" stroke-width="2.4"/>`;
      return s;
    },
    planet(rad, fill, ring) {
      return `<ellipse rx="${f(rad * 1.8)}" ry="${f(rad * 0.45)}" fill="none" stroke="${ring}" stroke-width="3" transform="rotate(-18)"/><circle r="${rad}" fill="${fill}"/><path d="M${-rad} 0 a${rad} ${rad} 0 0 0 ${rad * 2} 0" fill="#00000022"/>`;
    },
    house(wall, roof) {
      return `<rect x="-22" y="-10" width="44" height="34" fill="${wall}"/><path d="M-28 -10 L0 -36 L28 -10Z" fill="${roof}"/><rect x="-6" y="6" width="12" height="18" fill="#6b4a2f"/><rect x="-17" y="-4" width="8" height="8" fill="#fff6c9"/><rect x="9" y="-4" width="8" height="8" fill="#fff6c9"/>`;
    },
    bowTie(c1, c2) { return `<path d="M0 0 L-30 -18 L-30 18Z" fill="${c1}"/><path d="M0 0 L30 -18 L30 18Z" fill="${c2}"/><circle r="7" fill="${c1}"/>`; },
  };

  return { r, ri, pick, f, at, scatter, grid, wavePath, noisyPath, blob, speckle, g };
}
