import { afterAll, describe, expect, it } from 'vitest';
import { join, resolve } from 'node:path';
import { auditContent, formatAuditReport, formatAuditTable, runAuditCli } from '../../tools/content/audit';
import { namesInBody, quoteFaults } from '../../tools/content/standard';
import { removeTrees, tenQuestions, writeTree, type FixtureQuestion, type FixtureText, type FixtureTree } from './fixtures';

afterAll(removeTrees);

const repoRoot = resolve(__dirname, '..', '..');

describe('the shipped texts', () => {
  it('pass the audit', () => {
    const result = auditContent(join(repoRoot, 'assets', 'texts'));
    console.log(formatAuditReport(result));
    expect(result.fatal).toBeUndefined();
    expect(result.problems.filter((p) => p.severity === 'error').map((p) => `${p.file}: ${p.message}`)).toEqual([]);
    expect(result.rows.map((r) => r.band)).toEqual(['4-5', '6-7', '8']);
  });
});

const words = (n: number, w = 'kelime') => [Array.from({ length: n }, () => w).join(' ') + '.'];
const text = (file: string, title: string, n: number, header: Record<string, string> = {}): FixtureText => ({ file, title, header, lines: words(n), questions: tenQuestions(title) });

const ownFive: FixtureQuestion[] = [
  ...tenQuestions('Kendi').slice(0, 4),
  { type: 'tf', skill: 'dogru_yanlis', evidence: [1], q: 'Kendi doğru.', a: true },
];
function tree(): FixtureTree {
  return {
    main: {
      '4-5': [
        text('a.txt', 'A', 135),
        text('b.txt', 'B', 181),
        text('c.txt', 'C', 105, { contentType: 'bilgi_temelli' }),
        text('d.txt', 'D', 104, { contentType: 'bilgi_temelli' }),
        text('e.txt', 'E', 150, { studentSuitability: 'hold' }),
        text('f.txt', 'F', 150, { decisionEligible: 'false' }),
      ],
      // Its second question, copied into the one-paragraph starter, points at paragraph 2 of this text.
      '6-7': [{ ...text('k.txt', 'Kaynak Masal', 200, { sourceFamilyId: 'aile-k' }), lines: ['Birinci paragraf.', 'İkinci paragraf.'], questions: tenQuestions('Kaynak').map((q, k) => (k === 1 ? { ...q, evidence: [2] } : q)) }],
    },
    starter: {
      '4-5': [{
        file: 's.txt', title: 'Kısa Masal', header: { sourceGrade: '6-7', adaptationOf: 'Kaynak Masal', copyQuestions: '1 2 3 8 9' },
        lines: ['Bir gün yağmur yağdı. Sonra güneş açtı.'], questions: ownFive,
        meaningRows: ['Bir gün / yağmur yağdı.', 'Sonra / güneş açtı.'],
      }],
    },
  };
}

describe('the audit', () => {
  it('counts texts per band by type, measurement length, withheld and starters', () => {
    const result = auditContent(writeTree(tree()));
    expect(result.problems.filter((p) => p.severity === 'error')).toEqual([]);
    expect(result.rows[0]).toMatchObject({ band: '4-5', texts: 5, narrative: 3, informational: 2, measurement: 2, withheld: 1, starters: 1 });
    expect(result.rows[1]).toMatchObject({ band: '6-7', texts: 1, measurement: 0, starters: 0, meanStarterAtesman: null });
    expect(result.crossBandFamilies).toEqual(['aile-k']);
    expect(formatAuditTable(result.rows).split('\n')[1]).toMatch(/^4-5\s+5\s+3\/2\s+2\s+1\s+1\s/);
  });

  type Fault = [string, (t: FixtureTree) => void, string];
  const main45 = (t: FixtureTree) => t.main!['4-5']!;
  const starter = (t: FixtureTree) => t.starter!['4-5']![0];
  const faults: Fault[] = [
    ['a title used twice in a band', (t) => { main45(t)[1].title = 'A'; }, 'title also used by'],
    ['nine questions', (t) => { main45(t)[0].questions.pop(); }, '9 questions instead of 10'],
    ['a question mix that does not match', (t) => { main45(t)[0].header!.questionMix = '6mc-4tf'; }, 'questionMix 6mc-4tf but the questions are 7mc-3tf'],
    ['two options that are the same', (t) => { main45(t)[0].questions[0].opts = ['Aynı', 'aynı ', 'b', 'c']; }, 'two options are the same'],
    ['evidence beyond the body', (t) => { main45(t)[0].questions[2].evidence = [2]; }, 'lies outside the 1 paragraphs'],
    ['an id used twice', (t) => { main45(t)[0].header!.id = 'lx-1'; main45(t)[1].header!.id = 'lx-1'; }, 'id lx-1 is also used by'],
    ['a prepared sentence missing from the body', (t) => { main45(t)[0].meaningRows = ['Başka / bir cümle.']; }, 'does not occur in the body'],
    ['a starter of another family than its source', (t) => { starter(t).header!.sourceFamilyId = 'aile-baska'; }, 'differs from its source'],
    ['a starter with four own questions', (t) => { starter(t).questions = ownFive.slice(1); }, '4 own questions instead of 5'],
    ['a starter retelling its own band', (t) => { starter(t).header!.sourceGrade = '4-5'; starter(t).header!.adaptationOf = 'A'; }, 'retells a text of another band'],
    ['a starter whose source is missing', (t) => { starter(t).header!.adaptationOf = 'Yok'; }, 'is not in the main library'],
    ['a starter without five copy positions', (t) => { starter(t).header!.copyQuestions = '1 2 3 8'; }, 'copyQuestions must list five'],
    ['an informational starter', (t) => { starter(t).header!.contentType = 'bilgi_temelli'; }, 'must be a narrative'],
  ];
  it.each(faults)('fails on %s', (_name, mutate, message) => {
    const t = tree();
    mutate(t);
    const result = auditContent(writeTree(t));
    expect(result.ok).toBe(false);
    expect(result.problems.filter((p) => p.severity === 'error').map((p) => p.message).join('\n')).toContain(message);
  });

  it('warns when two family ids are made of the same words', () => {
    const t = tree();
    main45(t)[0].header!.sourceFamilyId = 'aile-karga-tilki';
    main45(t)[1].header!.sourceFamilyId = 'fabl-tilki-karga';
    main45(t)[2].header!.sourceFamilyId = 'fabl-karga';
    const warnings = auditContent(writeTree(t)).problems.filter((p) => /same story/.test(p.message)).map((p) => p.message);
    expect(warnings).toEqual(['families aile-karga-tilki and fabl-tilki-karga may name the same story']);
  });

  it('warns when a copied question names a character the retelling renamed or left out', () => {
    const names = (rename: boolean) => {
      const t = tree();
      const source = t.main!['6-7']![0];
      source.lines = ['Bir gün Mehmet pazara gitti.', 'İkinci paragraf.'];
      source.questions[1] = { ...source.questions[1], q: 'Mehmet nereye gitti?' };
      const s = starter(t);
      s.lines = ['Bir gün Can yağmurda pazara gitti.'];
      s.meaningRows = ['Bir gün / Can / yağmurda pazara gitti.'];
      if (rename) s.renames = [['Mehmet', 'Can']];
      return auditContent(writeTree(t)).problems.filter((p) => /does not appear/.test(p.message)).map((p) => p.message);
    };
    expect(names(false)).toEqual(['copied question 7 names "Mehmet", who does not appear in this retelling (a missing rename?)']);
    expect(names(true)).toEqual([]);
  });

  it('warns about blanks around punctuation', () => {
    const t = tree();
    main45(t)[0].lines = ['Herkes geldi ,sonra gitti.Ali kaldı.'];
    const warning = auditContent(writeTree(t)).problems.find((p) => p.title === 'A' && p.message.startsWith('writing:'))?.message ?? '';
    expect(warning).toContain('a blank before a punctuation mark');
    expect(warning).toContain('no blank after a punctuation mark');
  });

  it('reports a change set that misses its target and exits non-zero', () => {
    const root = writeTree(tree(), { 'x.json': { id: 'x', date: '2027-01-01', reason: 'r', changes: [{ op: 'replacePhrase', pool: 'main', grade: '4-5', title: 'Z', find: 'a', replace: 'b' }] } });
    expect(auditContent(root).fatal).toContain('Editoryal hedef bulunamadı: Z');
    const out: string[] = [];
    expect(runAuditCli([], root, (line) => out.push(line))).toBe(1);
    expect(out.join('\n')).toContain('The library cannot be built: Editoryal hedef bulunamadı: Z');
    expect(runAuditCli([], writeTree(tree()), () => {})).toBe(0);
  });
});

// A sentence of seven words and 2.4 syllables a word: Ateşman about 83, inside the 4-5 target.
const SENTENCE = 'Kedi bahçede top oynarken annesi onu çağırdı.';
const readable = (file: string, title: string, header: Record<string, string> = {}, name = 'Ela'): FixtureText => ({
  file, title, header,
  lines: [`${name} okuldan döndü. ${Array.from({ length: 19 }, () => SENTENCE).join(' ')}`, `${name}'nın kedisi uyudu. ${SENTENCE}`],
  questions: tenQuestions(title),
});

describe('the editorial standard', () => {
  const standardTree = (): FixtureTree => ({
    main: {
      '4-5': [readable('a.txt', 'A', {}, 'Ela'), readable('b.txt', 'B', {}, 'Oya'), readable('c.txt', 'C', {}, 'Nil')],
      '6-7': [readable('k.txt', 'K', {}, 'Sena')],
    },
  });
  const at = (bands: string, kept = '') => ({ 'BANDS-AT-STANDARD': `# bands that met the standard\n${bands}\n`, 'KEPT-VERSIONS.md': `# Kept\n\n## Kept versions\n\n| family | kind | kept | replaced |\n|---|---|---|---|\n${kept}` });

  it('passes a band that meets it and reports the figures of every band', () => {
    const result = auditContent(writeTree(standardTree(), {}, at('4-5')));
    expect(result.problems.filter((p) => p.severity === 'error')).toEqual([]);
    const [r45, r67] = result.standard!.rows;
    expect(r45).toMatchObject({ band: '4-5', enforced: true, longestShare: 0, shortestShare: 1, quoteFaults: 0, spellingSlips: 0 });
    expect(r45.meanAtesman).toBeGreaterThanOrEqual(78);
    expect(r45.meanAtesman).toBeLessThanOrEqual(85);
    expect(r67.enforced).toBe(false);
    expect(formatAuditReport(result)).toMatch(/4-5\s+standard\s+8\d\.\d\s+78-85/);
  });

  type Case = [string, (t: FixtureTree) => void, string, string?];
  const a = (t: FixtureTree) => t.main!['4-5']![0];
  const cases: Case[] = [
    ['straight double quotes', (t) => { a(t).lines[1] = `"Gel." dedi Ela. ${SENTENCE}`; }, 'straight double quote'],
    ['a straight single quote used as a quote mark', (t) => { a(t).lines[1] = `'Gel.' dedi Ela. ${SENTENCE}`; }, 'straight single quote'],
    ['a comma before the reporting verb', (t) => { a(t).lines[1] = `“Gel buraya,” dedi Ela. ${SENTENCE}`; }, '“…,” dedi'],
    ['a sentence mark missing inside the quote', (t) => { a(t).lines[1] = `Kavanoza “TUZ” diye yazdı. “Neden geldin” diye sordu Ela. ${SENTENCE}`; }, 'no sentence mark inside the quote'],
    ['a dictionary slip in an option', (t) => { a(t).questions[0].opts![1] = 'Ağustos böceğinin şarkısı'; }, '"ağustos böce" (ağustosböceği)'],
    ['a dictionary slip in the body', (t) => { a(t).lines[0] += ' Herkez güldü.'; }, '"herkez" (herkes)'],
    ['a first name in four stories', (t) => { t.main!['4-5']!.push(readable('d.txt', 'D')); for (const x of t.main!['4-5']!) x.lines[1] = `Ela'nın kedisi uyudu. ${SENTENCE}`; }, 'name Ela is used in 4 stories'],
    ['a tale family in three versions', (t) => { for (const x of t.main!['4-5']!) x.header!.sourceFamilyId = 'fabl-ayni'; }, 'family fabl-ayni has 3 versions'],
    ['a tale told twice as a main text', (t) => { a(t).header!.sourceFamilyId = 'fabl-iki'; t.main!['6-7']![0].header!.sourceFamilyId = 'fabl-iki'; }, 'must be a main text and its starter retelling'],
    ['a version the kept table leaves out', (t) => { a(t).header!.sourceFamilyId = 'bilgi-konu'; }, 'family bilgi-konu: this version is not kept', '| bilgi-konu | topic | main 6-7: K | main 4-5: A |\n'],
    ['the keyed option longest too often', (t) => { for (const x of t.main!['4-5']!) for (const q of x.questions) if (q.opts) q.opts = [`${q.opts[0]} ve daha uzun bir söz`, ...q.opts.slice(1)]; }, 'single longest in 21/21'],
    ['a band mean Ateşman above its target', (t) => { for (const x of t.main!['4-5']!) x.lines = ['Ela koştu. Top düştü. Kedi kaçtı.']; }, 'outside the band\'s target 78-85'],
  ];
  it.each(cases)('fails a standard band on %s and only reports it in a pending band', (_name, mutate, message, kept = '') => {
    const t = standardTree();
    mutate(t);
    const failed = auditContent(writeTree(t, {}, at('4-5', kept)));
    expect(failed.ok).toBe(false);
    expect(failed.problems.filter((p) => p.severity === 'error').map((p) => p.message).join('\n')).toContain(message);
    const pending = auditContent(writeTree(t, {}, at('', kept)));
    expect(pending.ok).toBe(true);
    expect(pending.standard!.pending.map((f) => f.message).join('\n')).toContain(message);
  });

  it('counts a name against a standard band only for the stories of standard bands', () => {
    const t = standardTree();
    for (const x of [...t.main!['4-5']!, ...t.main!['6-7']!]) x.lines[1] = `Ela'nın kedisi uyudu. ${SENTENCE}`;
    const result = auditContent(writeTree(t, {}, at('4-5')));
    expect(result.ok).toBe(true);
    expect(result.standard!.pending.filter((f) => f.message.startsWith('name')).map((f) => `${f.band} ${f.message}`)).toEqual(['6-7 name Ela is used in 4 stories of the library, at most 3']);
  });

  it('accepts a quoted word without a sentence mark and an apostrophe before a suffix', () => {
    expect(quoteFaults('Kavanoza “TUZ” diye yazdı, Ali\'nin kutusuna da ‘Dokunma!’ dedi.')).toEqual([]);
  });

  it('counts a given name that is also a word only where it cannot be the word', () => {
    expect([...namesInBody(['Deniz kıyısında yürüdük.', 'Bahar gelince çiçek açtı.', 'Zeytin en çok Ege ve Akdeniz kıyılarında yetişir.'])]).toEqual([]);
    expect([...namesInBody(['Sonra Deniz geldi.', 'Bahar\'ın kedisi kaçtı.', 'Mert koştu.', 'Yarın Ege de gelecek.'])].sort()).toEqual(['Bahar', 'Deniz', 'Ege', 'Mert']);
  });
});
