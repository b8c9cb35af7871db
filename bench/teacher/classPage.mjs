// The teacher's class page with 40 students × 60 uploaded days: time to first byte of the
// class list and time until the class chart is drawn in Chromium, against the student
// sign-in route measured in the same run. Prints figures and ratios.
import { request } from 'node:http';
import { launch } from '../../ui/e2e/browser/helpers.mjs';
import { startResultsService } from '../../ui/e2e/browser/resultsService.mjs';

const STUDENTS = Number(process.env.LX_TEACHER_BENCH_STUDENTS ?? 40);
const DAYS = 60;
const RUNS = Number(process.env.LX_TEACHER_BENCH_RUNS ?? 15);
const PASSWORD = 'ölçüm-şifresi-2026';

function http(origin, method, path, { body, headers = {} } = {}) {
  return new Promise((ok, fail) => {
    const started = process.hrtime.bigint();
    let firstByte = 0;
    const req = request(`${origin}${path}`, { method, headers: { ...headers, ...(body ? { 'content-type': 'application/json' } : {}) } }, (res) => {
      const chunks = [];
      res.once('data', () => { firstByte = Number(process.hrtime.bigint() - started) / 1e6; });
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('utf8'), ttfb: firstByte }));
    });
    req.on('error', fail);
    if (body) req.write(JSON.stringify(body));
    req.end();
  });
}

function bundle(day, kind, wpm, comp) {
  const at = new Date(Date.UTC(2026, 0, 1) + day * 86400000).toISOString();
  return {
    idempotencyKey: `day-${kind}-${day}`, sessionKind: kind, status: 'completed', programDay: day, startedAt: at, completedAt: at,
    durationSeconds: 1500, verifiedWpm: wpm, readingPulseWpm: null, comprehensionPercent: comp, contentType: 'bilgi_temelli',
    textId: `metin-${day}`, textTitle: `Metin ${day}`, decisionPayload: {}, summaryPayload: { activityCount: 1, modules: [], acceptedReadingCount: 1 },
    clientCreatedAt: at,
    activities: [{ activityCode: 'free', activityOrder: 1, startedAt: at, completedAt: at, durationSeconds: 300, correctCount: null,
      incorrectCount: null, score: null, metrics: { module: 'Serbest Test', title: `Metin ${day}`, wpm, comp, dailyStepId: 'step-1' } }],
  };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const service = await startResultsService({ teacher: true });
try {
  service.admin(['teacher', 'add', '--name', 'Ölçüm Öğretmen'], `${PASSWORD}\n`);
  for (let i = 0; i < STUDENTS; i += 1) service.admin(['student', 'add', '--name', `Öğrenci ${i + 1}`, '--grade', '6-7'], '1234\n');
  service.admin(['teacher', 'assign', 'Ölçüm Öğretmen', '--unassigned']);
  const device = 'lx-install-bench-device-1';
  for (let i = 0; i < STUDENTS; i += 1) {
    const login = await http(service.origin, 'POST', '/v1/student/login', { body: { studentName: `Öğrenci ${i + 1}`, pin: '1234', deviceId: device } });
    const grant = JSON.parse(login.body).offlineGrant;
    const days = Array.from({ length: DAYS }, (_, d) => bundle(d + 1, d < 30 ? 'main_30' : 'maintenance', 140 + d * 2 + i, 70 + (d % 30)));
    for (let at = 0; at < days.length; at += 20) {
      const r = await http(service.origin, 'POST', '/v1/student/sync', { body: { deviceId: device, offlineGrant: grant, sessions: days.slice(at, at + 20) } });
      if (r.status !== 200) throw new Error(`upload refused: ${r.body}`);
    }
  }
  const signIn = await http(service.origin, 'POST', '/teacher/api/login', { body: { name: 'Ölçüm Öğretmen', password: PASSWORD }, headers: { origin: service.origin } });
  const cookie = String(signIn.headers['set-cookie']).split(';')[0];

  // Alternating, so both see the same machine load.
  const classTimes = [], loginTimes = [];
  for (let r = 0; r < RUNS; r += 1) {
    const c = await http(service.origin, 'GET', '/teacher/api/students', { headers: { cookie } });
    if (c.status !== 200 || JSON.parse(c.body).students.length !== STUDENTS) throw new Error('class list incomplete');
    classTimes.push(c.ttfb);
    const l = await http(service.origin, 'POST', '/v1/student/login', { body: { studentName: 'Öğrenci 1', pin: '1234', deviceId: device } });
    loginTimes.push(l.ttfb);
  }

  const browser = await launch();
  const drawTimes = [], navTimes = [];
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const [name, value] = cookie.split('=');
    await context.addCookies([{ name, value, url: `${service.origin}/teacher/` }]);
    const page = await context.newPage();
    for (let r = 0; r < Math.min(RUNS, 8); r += 1) {
      await page.goto(`${service.origin}/teacher/`);
      await page.waitForFunction((n) => document.querySelectorAll('.tc-growth-row').length === n, STUDENTS);
      // From the start of navigation to the frame after the chart's rows are in the page.
      const [navigated, drawn] = await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => {
        const list = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/api/students'));
        ok([performance.now(), performance.now() - (list ? list.responseEnd : 0)]);
      })));
      navTimes.push(navigated);
      drawTimes.push(drawn);
    }
  } finally {
    await browser.close();
  }
  const cls = median(classTimes), login = median(loginTimes), draw = median(drawTimes);
  console.log(`class list (${STUDENTS} students × ${DAYS} days): median time to first byte ${cls.toFixed(1)} ms`);
  console.log(`student sign-in, same run: median ${login.toFixed(1)} ms`);
  console.log(`ratio class list / sign-in: ${(cls / login).toFixed(2)} (target < 2)`);
  console.log(`class chart drawn in Chromium after its data arrived: median ${draw.toFixed(0)} ms; ratio to the 200 ms target: ${(draw / 200).toFixed(2)}`);
  console.log(`whole class page (navigation start to drawn chart, document and both requests included): median ${median(navTimes).toFixed(0)} ms`);
} finally {
  await service.stop();
}
