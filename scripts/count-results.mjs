// Reads one suite's machine-readable result file and prints "passed failed".
// A missing or unreadable file counts as one failure, so a suite that crashed is never silent.
import { readFileSync } from 'node:fs';

const [kind, file] = process.argv.slice(2);
let passed = 0;
let failed = 0;
try {
  const text = readFileSync(file, 'utf8');
  if (kind === 'vitest') {
    const r = JSON.parse(text);
    passed = r.numPassedTests;
    failed = r.numFailedTests + (r.numFailedTestSuites && !r.numFailedTests ? r.numFailedTestSuites : 0);
  } else if (kind === 'junit') {
    const cases = text.match(/<testcase\b[^>]*?(\/>|>[\s\S]*?<\/testcase>)/g) ?? [];
    for (const c of cases) {
      if (/<failure|<error/.test(c) || /status="(fail|notrun)"/.test(c)) failed += 1;
      else if (!/<skipped/.test(c) && !/status="disabled"/.test(c)) passed += 1;
    }
  } else if (kind === 'tap') {
    const pass = text.match(/^# pass (\d+)$/m);
    const fail = text.match(/^# fail (\d+)$/m);
    if (!pass || !fail) throw new Error('no summary');
    passed = Number(pass[1]);
    failed = Number(fail[1]);
  }
} catch {
  failed += 1;
}
console.log(`${passed} ${failed}`);
