import { afterAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { assembleContent, contentScript, loadSources } from '../../tools/content/assemble';
import { ContentError } from '../../tools/content/changes';
import { atesman } from '../../tools/content/readability';
import { parseSourceText } from '../../tools/content/source';
import { removeTrees, sourceFile, tenQuestions, writeTree, type FixtureText } from './fixtures';

afterAll(removeTrees);
import type { Question } from './types';

const kite: FixtureText = {
  file: 'kirmizi-ucurtma.txt',
  title: 'Kırmızı Uçurtma',
  lines: ['Ali uçurtmayı her kez gördü.', 'Rüzgâr esti.'],
  questions: tenQuestions(),
};
const held: FixtureText = { file: 'bekleyen.txt', title: 'Bekleyen Metin', header: { studentSuitability: 'hold' }, lines: ['Bir paragraf.'], questions: tenQuestions() };

function thrown(fn: () => unknown): ContentError {
  try {
    fn();
  } catch (e) {
    expect(e).toBeInstanceOf(ContentError);
    return e as ContentError;
  }
  throw new Error('expected the build to stop');
}

describe('text files', () => {
  const valid = sourceFile(kite);
  it.each([
    ['a multiple-choice question with three options', valid.replace('- yanlış C1\n', ''), 'exactly four options'],
    ['two options marked correct', valid.replace('- yanlış A1', '* yanlış A1'), 'more than one option'],
    ['an unknown skill', valid.replace('? mc ana_dusunce', '? mc okuma'), 'unknown skill "okuma"'],
    ['a true/false answer that is neither', valid.replace('= doğru', '= evet'), '"= doğru" or "= yanlış"'],
    ['a missing title', valid.replace('title: Kırmızı Uçurtma\n', ''), 'title is missing'],
    ['a misspelt header key', valid.replace('contentType:', 'contenType:'), 'unknown header key "contenType"'],
    ['evidence paragraph zero', valid.replace('[1]', '[0]'), 'one-based paragraph numbers'],
  ])('reports %s with its line', (_name, raw, message) => {
    const { text, problems } = parseSourceText('x.txt', raw);
    expect(text).toBeUndefined();
    expect(problems.map((p) => p.message).join('\n')).toContain(message);
    expect(problems.every((p) => p.line >= 1)).toBe(true);
  });

  it('reads fields, paragraphs and questions, computing the word count from the body', () => {
    const { text, problems } = parseSourceText('x.txt', valid.replace(/\n/g, '\r\n'));
    expect(problems).toEqual([]);
    const r = text!.record;
    expect(r).toMatchObject({ title: 'Kırmızı Uçurtma', contentType: 'olay_orgulu', questionMix: '7mc-3tf', studentSuitability: 'age_appropriate', wordCount: 7 });
    expect(r.lines).toEqual(kite.lines);
    expect(r.questions[0]).toEqual({ q: 'Soru 1?', type: 'mc', opts: ['doğru 1', 'yanlış A1', 'yanlış B1', 'yanlış C1'], a: 0, skill: 'ana_dusunce', textSpecific: true, evidenceParagraphs: [1] });
    expect(r.questions[7]).toMatchObject({ type: 'tf', a: false });
    expect(r).not.toHaveProperty('decisionEligible');
  });

  it('stops the build on a broken file or an ORDER line naming a missing file, listing every problem', () => {
    const root = writeTree({ main: { '4-5': [kite] } }, {}, { 'main/6-7/ORDER': 'yok.txt\n', 'main/8/bozuk.txt': 'title: Bozuk\n', 'main/8/ORDER': 'bozuk.txt\n' });
    const e = thrown(() => assembleContent(root));
    expect(e.message).toContain('"yok.txt" does not exist');
    expect(e.message).toContain('bozuk.txt:1: contentType is missing');
    expect(loadSources(root).pools.main['4-5']).toHaveLength(1);
  });
});

describe('change sets', () => {
  const setA = {
    id: 'a-2027-01', date: '2027-01-10', reason: 'Yazım',
    changes: [
      { op: 'replacePhrase', pool: 'main', grade: '4-5', title: 'Kırmızı Uçurtma', find: 'her kez', replace: 'herkes' },
      { op: 'replaceQuestion', pool: 'main', grade: '4-5', title: 'Kırmızı Uçurtma', question: 1, currentStem: 'Soru 1?',
        with: { q: 'Metnin konusu nedir?', type: 'mc', opts: ['uçurtma', 'deniz', 'okul', 'pazar'], a: 0, skill: 'ana_dusunce', evidenceParagraphs: [1, 2] } },
    ],
  };
  // Only applies after set A: the order of the files matters.
  const setB = {
    id: 'b-2027-02', date: '2027-02-01', reason: 'Editör', auditVersion: '20270201',
    changes: [
      { op: 'replacePhrase', pool: 'main', grade: '4-5', title: 'Kırmızı Uçurtma', position: 1, find: 'herkes', replace: 'herkes hemen koşarak' },
      { op: 'setFields', pool: 'main', grade: '4-5', title: 'Kırmızı Uçurtma', fields: { topic: 'oyun' } },
    ],
  };

  it('apply in file-name order, recount words and leave a history on the text', () => {
    const content = assembleContent(writeTree({ main: { '4-5': [kite, held] } }, { '2027-02-b.json': setB, '2027-01-a.json': setA }));
    const text = content.dorad['4-5']![0];
    expect(text.lines[0]).toBe('Ali uçurtmayı herkes hemen koşarak gördü.');
    expect(text.wordCount).toBe(8);
    expect(text.topic).toBe('oyun');
    expect(text.editorialReviewHistory!.map((h) => h.reviewId)).toEqual(['a-2027-01', 'a-2027-01', 'b-2027-02', 'b-2027-02']);
    expect(text.editorialReviewHistory![2].previousEditorialReview).toMatchObject({ reviewId: 'a-2027-01' });
    expect(text.editorialReview).toEqual({ reviewId: 'b-2027-02', date: '2027-02-01', reason: 'Editör' });
    const q = text.questions[0];
    expect(q).toMatchObject({ q: 'Metnin konusu nedir?', contentRevision: 'a-2027-01', textSpecific: true });
    expect(q.previousQuestion).toMatchObject({ q: 'Soru 1?' });
    expect(content.auditVersion).toBe('20270201');
  });

  const target = { pool: 'main', grade: '4-5', title: 'Kırmızı Uçurtma' };
  const addition = sourceFile({ ...kite, file: 'ek.txt' });
  it.each([
    ['a title that is not in the band', { op: 'replacePhrase', ...target, title: 'Yok Böyle', find: 'Ali', replace: 'Veli' }, 'Editoryal hedef bulunamadı: Yok Böyle'],
    ['a phrase that no longer occurs', { op: 'replacePhrase', ...target, find: 'mavi uçurtma', replace: 'x' }, 'Editoryal cümle değişmiş: Kırmızı Uçurtma'],
    ['a question whose stem changed', { op: 'replaceQuestion', ...target, question: 2, currentStem: 'Başka soru?', with: { q: 'Y?', type: 'tf', a: true, skill: 'dogru_yanlis' } }, 'Soru sürümü eşleşmedi: Kırmızı Uçurtma'],
    ['options whose correct answer changed', { op: 'replaceOptions', ...target, question: 2, currentStem: 'Soru 2?', currentAnswer: 'yanlış A2', opts: ['a', 'b', 'c', 'd'], a: 0 }, 'Soru sürümü eşleşmedi: Kırmızı Uçurtma'],
    ['a field edit of a missing text', { op: 'setFields', ...target, title: 'Yok Böyle', fields: { topic: 'x' } }, 'Metin bulunamadı: Yok Böyle'],
    ['a field edit of a withheld text', { op: 'setFields', ...target, title: 'Bekleyen Metin', fields: { topic: 'x' } }, 'Metin bulunamadı: Bekleyen Metin'],
    ['a position holding another title', { op: 'replaceBody', ...target, position: 2, lines: ['Yeni.'] }, 'Text identity mismatch'],
    ['an addition at a position that is not the next one', { op: 'append', pool: 'main', grade: '4-5', position: 5, file: 'ek.txt' }, 'Text identity mismatch'],
    ['an addition whose title is already in the band', { op: 'append', pool: 'main', grade: '4-5', position: 3, file: 'ek.txt' }, 'Duplicate addition'],
    ['an addition whose file is missing', { op: 'append', pool: 'main', grade: '4-5', position: 3, file: 'yok.txt' }, 'Missing replacement yok.txt'],
    ['a field value the program does not know', { op: 'setFields', ...target, fields: { studentSuitability: 'gizli' } }, 'Değişiklik dosyası okunamadı: "studentSuitability" must be one of age_appropriate, hold, editorial_review'],
    ['an unknown pool', { op: 'replacePhrase', ...target, pool: 'manual', find: 'Ali', replace: 'Veli' }, 'Unexpected pool'],
  ])('stop the build on %s', (_name, change, message) => {
    const root = writeTree({ main: { '4-5': [kite, held] } }, { 'x.json': { id: 'x', date: '2027-03-01', reason: 'deneme', changes: [change] } }, { 'changes/ek.txt': addition });
    const e = thrown(() => assembleContent(root));
    expect(e.message).toBe(message);
    expect(e.where).toBe(`${join(root, 'changes', 'x.json')}, change 1`);
  });

  it('append a new text at the next position of the band', () => {
    const root = writeTree({ main: { '4-5': [kite] } }, { 'x.json': { id: 'x', date: '2027-03-01', reason: 'ek', changes: [{ op: 'append', pool: 'main', grade: '4-5', position: 2, file: 'ek.txt' }] } },
      { 'changes/ek.txt': sourceFile({ ...kite, title: 'Yeni Metin', file: 'ek.txt' }) });
    expect(assembleContent(root).dorad['4-5']!.map((t) => t.title)).toEqual(['Kırmızı Uçurtma', 'Yeni Metin']);
  });
});

describe('starter pool', () => {
  const mill: FixtureText = {
    file: 'degirmen.txt',
    title: 'Tuzcu Değirmen',
    header: { sourceFamilyId: 'aile-degirmen' },
    lines: ['Ali değirmene gitti.', 'Değirmen tuz öğüttü.'],
    questions: [
      { type: 'mc', skill: 'besn1k', questionType: 'nerede', evidence: [1], q: "Ali'nin eşeği nereye gitti?", opts: ['değirmene', 'Alişan’a', 'pazara', 'okula'] },
      ...tenQuestions('Kaynak').slice(1),
    ],
  };
  const ownFive = (prefix: string) => [
    { type: 'mc' as const, skill: 'metni_anlama', questionType: 'kim', evidence: [1], q: `${prefix} kim?`, opts: ['Veli', 'Ayşe', 'Can', 'Ece'] },
    { type: 'mc' as const, skill: 'metni_anlama', evidence: [1], q: `${prefix} ne?`, opts: ['tuz', 'un', 'su', 'taş'], a: 2 },
    { type: 'mc' as const, skill: 'ana_dusunce', evidence: [2], q: `${prefix} ana?`, opts: ['p', 'q', 'r', 's'], a: 3 },
    { type: 'mc' as const, skill: 'cikarim', evidence: [2], q: `${prefix} neden?`, opts: ['k', 'l', 'm', 'n'], a: 1 },
    { type: 'tf' as const, skill: 'dogru_yanlis', evidence: [1], q: `${prefix} doğru.`, a: true },
  ];
  const starter = (file: string, title: string, copy: string): FixtureText => ({
    file, title,
    header: { sourceGrade: '6-7', adaptationOf: 'Tuzcu Değirmen', copyQuestions: copy },
    renames: [['Ali', 'Veli']],
    lines: ['Veli değirmene gitti.', 'Değirmen tuz öğüttü. Sonra durdu!'],
    questions: ownFive(title),
    meaningRows: ['Veli / değirmene gitti.', 'Değirmen / tuz öğüttü.'],
  });

  const root = writeTree({
    main: { '6-7': [mill] },
    starter: { '4-5': [starter('a.txt', 'Küçük Değirmen', '1 2 3 8 9'), starter('b.txt', 'Eksik Kopya', '1 2 3 8')], '8': [starter('c.txt', 'Değirmenin Sırrı', '1 2 3 8 9')] },
  });
  const content = assembleContent(root);
  const [first, short] = content.manuel['4-5']!;
  const correctText = (q: Question) => (q.type === 'mc' ? q.opts![q.a as number] : q.a);

  it('copies five source questions with the retelling’s names, whole names only', () => {
    expect(first.questions).toHaveLength(10);
    const copy = first.questions[5];
    expect(copy.q).toBe("Veli'nin eşeği nereye gitti?");
    expect(copy.opts).toContain('Alişan’a');
    expect(copy).toMatchObject({ textSpecific: true, editorialReview: { sourceTitle: 'Tuzcu Değirmen', sourceQuestion: 1 } });
    expect(first.questions.slice(5).map((q) => q.q.replace(/\?|\./, ''))).toEqual(["Veli'nin eşeği nereye gitti", 'Kaynak 2', 'Kaynak 3', 'Kaynak 8', 'Kaynak 9']);
    expect(short.questions).toHaveLength(5);
  });

  it('moves correct answers to the band’s pattern positions and keeps the right option', () => {
    // 4-5, first text: pattern (0,2,1,3,0); grade 8, first text: offset 6, pattern (2,1,3,0,2).
    expect(first.questions.map((q) => (q.type === 'mc' ? q.a : null))).toEqual([0, 2, 1, 3, null, 0, 2, 1, null, null]);
    expect(first.questions.slice(0, 4).map(correctText)).toEqual(['Veli', 'su', 's', 'l']);
    expect(first.questions[5].opts![0]).toBe('değirmene');
    expect(content.manuel['8']![0].questions.slice(0, 4).map((q) => q.a)).toEqual([2, 1, 3, 0]);
    expect(short.questions.slice(0, 4).map((q) => q.a)).toEqual([2, 0, 3, 1]);
  });

  it('marks the record as a starter with family, 5N1K tags and readability', () => {
    expect(first).toMatchObject({
      id: 'manual-45-001', grade: '4-5', sourceGrade: '6-7', adaptationOf: 'Tuzcu Değirmen', sourceFamilyId: 'aile-degirmen',
      manualOnly: true, dailyEligible: false, assessmentEligible: false, manualPoolRole: 'starter', contentType: 'olay_orgulu',
    });
    expect(first.questions[0].reportCategory).toBe('besn1k');
    expect(first.questions[1].reportCategory).toBeUndefined();
    const { score, averageSentenceLength } = atesman(first.lines);
    expect(first.readability).toEqual({ formula: 'Atesman', score, averageSentenceLength, expectedMinimum: 65, passed: score >= 65, reviewedAt: '2026-11-03' });
    expect(content.manuel['8']![0].readability!.expectedMinimum).toBe(50);
  });

  it('builds a starter added by a change set like the others, then applies starter corrections to the full list', () => {
    const added = starter('ek.txt', 'Eklenen Masal', '1 2 3 8 9');
    const built = assembleContent(writeTree(
      { main: { '6-7': [mill] }, starter: { '4-5': [starter('a.txt', 'Küçük Değirmen', '1 2 3 8 9')] } },
      { 'x.json': { id: 'x', date: '2027-03-01', reason: 'ek', changes: [
        { op: 'append', pool: 'starter', grade: '4-5', position: 2, file: 'ek.txt' },
        { op: 'replaceQuestion', pool: 'starter', grade: '4-5', title: 'Eklenen Masal', question: 7, currentStem: 'Kaynak 2?', with: { q: 'Yeni soru?', type: 'tf', a: true, skill: 'dogru_yanlis', evidenceParagraphs: [1] } },
      ] } },
      { 'changes/ek.txt': sourceFile(added) },
    )).manuel['4-5']![1];
    expect(built).toMatchObject({ title: 'Eklenen Masal', manualPoolRole: 'starter', id: 'manual-45-002' });
    expect(built.questions).toHaveLength(10);
    expect(built.questions.slice(0, 4).map((q) => q.a)).toEqual([2, 0, 3, 1]);
    expect(built.questions[6]).toMatchObject({ q: 'Yeni soru?', contentRevision: 'x' });
  });

  it('builds stamped meaning-group entries from the starter rows', () => {
    expect(content.bank['4-5']![0]).toEqual({
      title: 'Küçük Değirmen',
      items: [['Veli', 'değirmene gitti.'], ['Değirmen', 'tuz öğüttü.']],
      editorialReview: { reviewedAt: '2026-10-18', scope: 'source-matched meaning boundaries; original source and rights unchanged' },
    });
  });
});

describe('Ateşman score', () => {
  it.each([
    // 5 words, 2 sentences, 11 vowels: 198.825 - 40.175*11/5 - 2.61*5/2
    [['Ali okula gitti.', 'Ayşe geldi!'], 103.9, 2.5],
    // Capital I and İ are vowels too; "..." is one sentence end. 3 words, 1 sentence, 7 vowels.
    [["IRMAK İzmir'e aktı..."], 97.3, 3],
  ])('of %j is %d', (lines, score, avg) => {
    expect(atesman(lines)).toMatchObject({ score, averageSentenceLength: avg });
  });
});

describe('document script', () => {
  it('defines the four globals and cannot be closed early by a text', () => {
    const dorad = { '4-5': [{ title: 'Kapanış </script><script>alert(1)</script>', wordCount: 1, lines: ['<!-- x'], questions: [] }] };
    const script = contentScript({ dorad, manuel: {}, auditVersion: '20261103', bank: {} });
    expect(script.toLowerCase()).not.toContain('</script');
    expect(script).not.toContain('<!--');
    const win: Record<string, unknown> = {};
    new Function('window', script)(win);
    expect(win).toEqual({ TIRVO_DORAD_METINLERI: dorad, TIRVO_MANUEL_METINLERI: {}, TIRVO_TEXT_AUDIT_VERSION: '20261103', TIRVO_PHRASE_GROUP_BANK: {} });
  });
});
