import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { assembleContent } from '../../../../tools/content/assemble';
import { getTexts, installReadingLibrary, manualStarterTexts, resetReadingLibrary, GRADE_KEYS, type ListedText } from '../../../content';
import { createGuardedStore } from '../../../store';
import {
  LEVELS, adaptLevel, foldAnswer, makeRound, programmeTachoSettings, programmeSettingsLine, recognitionPool, startLevel, typedCorrect,
  typedFieldValue, typingPool, accuracyPct, resultBadge,
} from './tachoRules';
import {
  phraseMakeSourceEntry, phraseOptions, phraseSelectSource, phraseSentenceList, phraseSplitNaturalSentence, targetPositions,
} from './phraseRules';
import { blendedScore, clozeParagraph, clozeWord, fadeLook, fadeStepMs, regressRange, subvocalTickMs, syllableIndex, speedOf } from './textRules';
import { NO_TARGETS, autoLetter, huntTokens, letterMatches, randomTargets, singleOccurrenceWords } from './huntRules';

/** A repeatable random source. */
function seeded(seed = 7): () => number {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 2 ** 32; };
}

function memoryStore(values: Record<string, string>) {
  const map = new Map(Object.entries(values));
  return createGuardedStore(() => ({
    getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => { map.set(k, v); }, removeItem: (k: string) => { map.delete(k); },
    key: (i: number) => [...map.keys()][i] ?? null, get length() { return map.size; }, clear: () => map.clear(),
  } as unknown as Storage));
}

describe('word recognition', () => {
  it('walks the levels: two right one faster, two wrong one slower, a mixed run stays', () => {
    const run = (start: number, answers: boolean[]) => answers.reduce((s, a) => adaptLevel(s, a), startLevel(start)).index;
    expect(LEVELS[run(2, [true, true])]).toBe(350);
    expect(LEVELS[run(2, [false, true, false])]).toBe(500);
    expect(LEVELS[run(0, [false, false])]).toBe(1000);
    expect(LEVELS[run(7, [true, true, true, true])]).toBe(40);
    expect(run(4, [true, false, true, true, false, false])).toBe(4);
  });

  it.each([
    [{ smart_tacho_level_idx: '5' }, { mode: 'tanima', groupSize: 1, levelIndex: 2 }, '1 kelimelik grup · seçeneklerden tanıma · 500 ms başlangıç'],
    [{ smart_tacho_mode: 'yazma', smart_tacho_word_len: '7', smart_tacho_level_idx: '0' }, { mode: 'yazma', groupSize: 3, levelIndex: 0 }, '3 kelimelik grup · gördüğünü geri yazma · 1000 ms başlangıç'],
    [{ smart_tacho_mode: 'hızlı', smart_tacho_word_len: 'iki', smart_tacho_level_idx: '-4' }, { mode: 'tanima', groupSize: 1, levelIndex: 0 }, '1 kelimelik grup · seçeneklerden tanıma · 1000 ms başlangıç'],
  ])('reads the programme route %j', (route, settings, line) => {
    const s = programmeTachoSettings(memoryStore(route));
    expect(s).toEqual(settings);
    expect(programmeSettingsLine(s)).toBe(line);
  });

  it('builds its pools without marks, short words or duplicates', () => {
    const paras = ['"Ali," dedi, "gel!" Ali gel; o.', 'Kedi\u0307 ka\u0301pı 🐱 12 e-posta (ağaç).'];
    expect(recognitionPool(paras)).toEqual(['Ali', 'dedi', 'gel', 'Kedi\u0307', 'ka\u0301pı', '🐱', '12', 'e-posta', '(ağaç)']);
    // Typing back: composed form, edge marks off, letters (with their marks) only.
    expect(typingPool(paras)).toEqual(['Ali', 'dedi', 'gel', 'Kedi\u0307', 'káp\u0131'.normalize('NFC'), 'ağaç']);
  });

  it('makes rounds of n-word targets with up to three different wrong choices', () => {
    const pool = ['bir', 'iki', 'üç', 'dört', 'beş', 'altı', 'yedi', 'sekiz', 'dokuz'];
    for (const n of [1, 2, 3]) {
      const r = makeRound(pool, n, seeded(n));
      expect(r.target.split(' ')).toHaveLength(n);
      expect(r.options).toContain(r.target);
      expect(new Set(r.options).size).toBe(r.options.length);
      expect(r.options.length).toBe(n === 3 ? 2 : 4); // 9 words hold only one further 3-word chunk before the end
    }
    expect(makeRound(['tek'], 1, seeded())).toEqual({ target: 'tek', options: ['tek'] });
    expect(makeRound([], 2, seeded())).toEqual({ target: '', options: [''] });
  });

  it.each([
    ['  KEDİ   geldi. ', 'kedi geldi', true],
    ['Işık', 'ışık', true],
    ['isik', 'ışık', false],
    ['ılık', 'ilik', false],
    ['IŞIK', 'ışık', true],
    ['s\u0327eker', 'şeker', true],
    ['ağac\u0327', 'Ağaç!', true],
    ['kedi 🐱', 'kedi', true],
    ['', '', false],
    ['👍👍', 'kedi', false],
  ])('folds typed %j against %j: %s', (typed, stimulus, ok) => {
    expect(typedCorrect(typed, stimulus)).toBe(ok);
  });

  it('lets only letters, marks and blanks into the answer field, pasted text included', () => {
    expect(typedFieldValue('Kedi, 3 kez 🐱 geldi!\u0301')).toBe('Kedi  kez  geldi\u0301');
    expect(foldAnswer('Kedi  kez  geldi')).toBe('kedi kez geldi');
  });

  it('scores the result', () => {
    expect([accuracyPct(24, 30), accuracyPct(0, 0), accuracyPct(2, 3)]).toEqual([80, 0, 67]);
    expect([resultBadge(80), resultBadge(79), resultBadge(60), resultBadge(59)]).toEqual(['🏆', '⭐', '⭐', '💪']);
  });
});

describe('meaning groups', () => {
  it.each([
    // From the shipped texts: suffix closes (-ınca, -ken), comma closes, conjunctions.
    ['İşçi arılar sabah olunca kovandan çıkar.', '4-5', ['İşçi arılar sabah olunca', 'kovandan çıkar.']],
    ['Nektar arıdan arıya geçerken yavaş yavaş değişir.', '4-5', ['Nektar arıdan arıya geçerken', 'yavaş yavaş değişir.']],
    ['Böylece suyun bir kısmı buharlaşır, nektar koyulaşıp bala dönüşür.', '4-5', ['Böylece suyun bir kısmı buharlaşır,', 'nektar koyulaşıp bala dönüşür.']],
    ["Bazıları Kerem'in Erzurum ağzıyla söylediği sözcüklere güldü, ama bu gülüşte alay değil, merak vardı.", '6-7',
      ["Bazıları Kerem'in Erzurum ağzıyla söylediği sözcüklere güldü,", 'ama bu gülüşte alay değil,', 'merak vardı.']],
    // The band's longest group, then a conjunction closes.
    ["Nasreddin Hoca'nın evinde kalabalık bir misafir topluluğu için yemek pişirilecekti ama evdeki kazan küçük geliyordu.", '6-7',
      ["Nasreddin Hoca'nın evinde kalabalık bir misafir topluluğu", 'için yemek pişirilecekti', 'ama evdeki kazan küçük geliyordu.']],
    // Five groups: the smallest neighbouring pair is merged.
    ['Bir arı, bütün ömrü boyunca bir çay kaşığının ancak küçük bir kısmını dolduracak kadar bal yapar.', '4-5',
      ['Bir arı, bütün ömrü boyunca', 'bir çay kaşığının', 'ancak küçük bir kısmını dolduracak', 'kadar bal yapar.']],
    // A postposition closes unless another one follows.
    ['Her gün aynı saatte yatıp aynı saatte kalkmak, yatmadan bir saat önce ekranları bırakmak ve odayı karanlık, serin ve sessiz tutmak işe yarar.', '8',
      ['Her gün aynı saatte yatıp aynı saatte kalkmak,', 'yatmadan bir saat önce', 'ekranları bırakmak ve odayı karanlık,', 'serin ve sessiz tutmak işe yarar.']],
    ['Okuldan sonra birlikte eve döndük ve yemek yedik.', '4-5', ['Okuldan sonra birlikte', 'eve döndük ve yemek yedik.']],
    // Ten words without a mark: 6 + 4 in "4-5"; in "8" the full group gives up its last word.
    ['bir iki üç dört beş altı yedi sekiz dokuz on', '4-5', ['bir iki üç dört beş altı', 'yedi sekiz dokuz on']],
    ['bir iki üç dört beş altı yedi sekiz dokuz on', '8', ['bir iki üç dört beş altı yedi', 'sekiz dokuz on']],
    // A last one-word group joins the one before.
    ['Kedi bahçede, kuş ağaçta, köpek evde uyudu.', '4-5', ['Kedi bahçede,', 'kuş ağaçta,', 'köpek evde uyudu.']],
    ['Sabah erkenden yola çıktık, döndük.', '4-5', ['Sabah erkenden yola çıktık, döndük.']],
    ['Dört kelimelik bir cümle.', '4-5', ['Dört kelimelik', 'bir cümle.']],
    ['Geldim.', '4-5', ['Geldim.']],
    ['', '4-5', []],
    ['Pneumonoultramicroscopicsilicovolcanoconiosis çokuzunbirsözcükdaha üçüncüsözcük dördüncüsözcük beşincisözcük', '4-5',
      ['Pneumonoultramicroscopicsilicovolcanoconiosis çokuzunbirsözcükdaha üçüncüsözcük dördüncüsözcük beşincisözcük']],
  ])('cuts %j (%s)', (sentence, grade, groups) => {
    expect(phraseSplitNaturalSentence(sentence, grade)).toEqual(groups);
  });

  it.each([
    [['Bir. İki! Üç? Dört'], ['Bir.', 'İki!', 'Üç?', 'Dört']],
    [['Ne?!  Evet...', 'Tamam.'], ['Ne?!', 'Evet...', 'Tamam.']],
    [['başlık yok ve nokta da yok'], ['başlık yok ve nokta da yok']],
    [['... !!! ???'], []],
    [['', '   '], []],
  ])('lists the sentences of %j', (lines, sentences) => {
    expect(phraseSentenceList(lines)).toEqual(sentences);
  });

  it('opens the first unused text, then the next in turn once all are used, and the assigned one under homework', () => {
    const texts = [{ title: 'A' }, { title: 'B' }, { title: 'C' }];
    const s = (title: string) => ({ module: 'Anlam Grupları', sourceTitle: title });
    expect(phraseSelectSource(texts, [])).toBe(0);
    expect(phraseSelectSource(texts, [s('A'), { module: 'Eksik Harf', sourceTitle: 'B' }])).toBe(1);
    expect(phraseSelectSource(texts, [s('A'), s('B'), s('C'), s('A')])).toBe(1);
    expect(phraseSelectSource(texts, [s('B')], true)).toBe(0);
    expect(phraseSelectSource([], [])).toBe(-1);
  });

  it('spreads the right choice evenly over three places and keeps the alternatives distinct', () => {
    const places = targetPositions(10, seeded(3));
    expect([0, 1, 2].map((p) => places.filter((x) => x === p).length)).toEqual([4, 3, 3]);
    const groups = ['Kedi bahçede,', 'kuş ağaçta,', 'köpek evde uyudu.'];
    for (const t of [0, 1, 2]) {
      const { options, correct } = phraseOptions(groups, t);
      expect(correct).toBe(t);
      expect(options[t]).toBe('Kedi bahçede, / kuş ağaçta, / köpek evde uyudu.');
      expect(options).toHaveLength(3);
      expect(new Set(options).size).toBe(3);
    }
    expect(phraseOptions(groups, 0).options.slice(1)).toEqual([
      'Kedi / bahçede, kuş ağaçta, / köpek evde / uyudu.', 'Kedi bahçede, / kuş / ağaçta, köpek evde / uyudu.',
    ]);
  });

  it('computes the groups of a text without a prepared entry, practice sentences having two groups and five words', () => {
    const text = { title: 'Deneme', gradeKey: '4-5', lines: ['Kedi uyudu. Kedi bahçede, kuş ağaçta, köpek evde uyudu.', 'Sonra hepsi birlikte oyun oynadı'] } as unknown as ListedText;
    const e = phraseMakeSourceEntry(text, { grade: '4-5', homework: false, preparedEntry: () => null });
    expect(e.readingItems).toEqual([['Kedi uyudu.'], ['Kedi bahçede,', 'kuş ağaçta,', 'köpek evde uyudu.'], ['Sonra hepsi birlikte', 'oyun oynadı']]);
    expect(e.items).toEqual([['Kedi bahçede,', 'kuş ağaçta,', 'köpek evde uyudu.'], ['Sonra hepsi birlikte', 'oyun oynadı']]);
    expect(e).toMatchObject({ fullText: 'Kedi uyudu. Kedi bahçede, kuş ağaçta, köpek evde uyudu. Sonra hepsi birlikte oyun oynadı', familiar: false, sourceMode: 'ten_text_training_pool' });
    expect(phraseMakeSourceEntry({ ...text, manualPoolRole: 'completed_daily' }, { grade: '4-5', homework: false, preparedEntry: () => null }))
      .toMatchObject({ familiar: true, sourceMode: 'completed_familiar_text' });
    expect(phraseMakeSourceEntry(text, { grade: '4-5', homework: true, preparedEntry: () => null }).sourceMode).toBe('homework_manual_pool');
  });

  describe('with the shipped library', () => {
    let content: ReturnType<typeof assembleContent>;
    beforeAll(() => {
      content = assembleContent(join(__dirname, '../../../../assets/texts'));
      installReadingLibrary({ dorad: content.dorad, manuel: content.manuel, bank: content.bank, auditVersion: content.auditVersion });
    });
    afterAll(() => resetReadingLibrary());

    it('uses every prepared entry that fits its text as written; a revised text falls back to computed groups', () => {
      let used = 0;
      for (const band of GRADE_KEYS) {
        const texts = [...getTexts(band), ...manualStarterTexts(band)];
        for (const entry of content.bank[band] ?? []) {
          const text = texts.find((t) => t.title === entry.title);
          if (!text) continue;
          const made = phraseMakeSourceEntry(text, { grade: band, homework: false });
          expect(made.readingItems, entry.title).toEqual(entry.items);
          used += 1;
          // Every group joined gives the sentence as written in the text.
          const body = text.lines.join(' ').replace(/\s+/g, ' ');
          for (const s of made.readingItems) expect(body).toContain(s.join(' '));
          // An editor adds a word inside one prepared sentence.
          const sentence = entry.items.map((g) => g.join(' ')).find((x) => x.includes(' '))!;
          const revised = { ...text, lines: text.lines.map((l) => l.replace(/\s+/g, ' ').replace(sentence, sentence.replace(' ', ' çok '))) };
          const fallback = phraseMakeSourceEntry(revised, { grade: band, homework: false });
          expect(fallback.readingItems).toEqual(phraseSentenceList(revised.lines).slice(0, 10).map((s) => phraseSplitNaturalSentence(s, band)));
        }
      }
      expect(used).toBeGreaterThanOrEqual(30);
    });

    it('cuts every sentence of the shipped texts into at most four groups that rebuild it', () => {
      for (const band of GRADE_KEYS) {
        for (const text of getTexts(band)) {
          for (const s of phraseSentenceList(text.lines)) {
            const groups = phraseSplitNaturalSentence(s, band);
            expect(groups.join(' ')).toBe(s.replace(/\s+/g, ' '));
            expect(groups.length).toBeLessThanOrEqual(4);
            if (groups.length > 1) expect(groups.at(-1)!.split(' ').length).toBeGreaterThan(1);
          }
        }
      }
    });
  });
});

describe('speed-comprehension balance and missing letters', () => {
  it('blends comprehension and closeness to the target speed', () => {
    expect(blendedScore(80, 150, 200)).toBe(78);
    expect(blendedScore(80, 260, 200)).toBe(88);
    expect([blendedScore(100, 170, 200), blendedScore(100, 100, 200), blendedScore(100, 99, 200)]).toEqual([100, 80, 70]);
    expect([speedOf(150, 60000), speedOf(150, 0), speedOf(100, 45000)]).toEqual([150, 0, 133]);
  });

  it.each([
    ['kalem', 'k.l.m'],
    ['bugün', 'b.g.n'],
    ['ev', 'ev'],
    ['ağaç,', 'ağ.ç,'],
    ['gelecek.', 'g.l.c.k.'],
    ['okula', 'ok.la'],
    ['İzmir', 'İzm.r'],
    ['KİTAP!?', 'K.T.P!?'],
    ['hâlâ', 'hâlâ'],
    ['Kâzım', 'Kâz.m'],
    ['ördek', 'örd.k'],
    ["Ali'nin", "Ali'nin"],
    ['“Gel', '“Gel'],
    ['strç', 'strç'],
    ['2024', '2024'],
    ['', ''],
  ])('alters %j to %j', (word, out) => {
    expect(clozeWord(word)).toBe(out);
  });

  it('alters only the second, fourth … word of each paragraph', () => {
    expect(clozeParagraph('Ali bugün eve gitti ama kalem yoktu').map((w) => w.text).join(' ')).toBe('Ali b.g.n eve g.tti ama k.l.m yoktu');
    expect(clozeParagraph('ev ev kalem kalem').map((w) => w.altered)).toEqual([false, false, false, true]);
  });
});

describe('word hunt', () => {
  const text = (words: string[]) => huntTokens([words.join(' ')]);

  it('targets only words that occur once, one from each block of four of 40 candidates', () => {
    const words = Array.from({ length: 40 }, (_, i) => `söz${String.fromCharCode(97 + (i % 26))}${i >= 26 ? 'x' : ''}`);
    const tokens = huntTokens([`${words.slice(0, 20).join(' ')} tekrar Tekrar`, `${words.slice(20).join(' ')} TEKRAR.`]);
    expect(singleOccurrenceWords(tokens)).toHaveLength(40);
    for (const seed of [1, 2, 3]) {
      const targets = randomTargets(tokens, 10, seeded(seed));
      const positions = targets.map((idx) => singleOccurrenceWords(tokens).findIndex((w) => w.idx === idx));
      expect(positions.map((p) => Math.floor(p / 4))).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    }
    expect(randomTargets(tokens, 50, seeded()).length).toBe(40);
  });

  it('has no targets in a text whose every word repeats', () => {
    const tokens = huntTokens(['Kedi kedi, KEDİ! uyur uyur.', 'Uyur kedi.']);
    expect(randomTargets(tokens, 7, seeded())).toEqual([]);
    expect(NO_TARGETS).toBe('Bu metinde uygun hedef bulunamadı. Başka bir metin seçelim.');
    expect(randomTargets(huntTokens(['', '...']), 7, seeded())).toEqual([]);
  });

  it('picks the letter nearest the target count, the larger count on a tie', () => {
    const words = [...Array.from({ length: 16 }, (_, i) => `s${'ab'[i % 2]}${i}`), ...Array.from({ length: 14 }, (_, i) => `k${'ab'[i % 2]}${i}`)];
    const tokens = text(words);
    expect(letterMatches(tokens, 'starts', 's')).toHaveLength(16);
    expect(autoLetter(tokens, 'starts', 15)).toBe('s');
    // Equal counts: Turkish collation puts ç after c.
    expect(autoLetter(text(['çam', 'çay', 'çok', 'cam', 'cep', 'cin']), 'starts', 3)).toBe('c');
    expect(autoLetter(text(['çam', 'çay', 'çok', 'dam', 'dağ', 'dil']), 'starts', 3)).toBe('ç');
    // Nothing between 3 and 20 matches: any letter with a match.
    expect(autoLetter(text(['zil', 'ördek', 'zar']), 'starts', 15)).toBe('z');
    expect(autoLetter(text(['zil', 'ördek']), 'starts', 15)).toBe('ö');
    expect(autoLetter(text(['123', '!!']), 'contains', 15)).toBeNull();
  });

  it('cleans with the general lower case, keeps paragraph breaks and running numbers', () => {
    const tokens = huntTokens(['Işık, “geldi”.', '', 'İnce']);
    expect(tokens.map((t) => (t.kind === 'word' ? `${t.idx}:${t.clean}` : '|'))).toEqual(['0:işık', '1:“geldi”', '|', '|', '2:i̇nce']);
    expect(letterMatches(tokens, 'starts', 'i')).toEqual([0, 2]);
    expect(letterMatches(tokens, 'contains', 'ı')).toEqual([0]);
  });
});

describe('habit drills', () => {
  it('fades a word in fifteen steps and blurs it below 0.8', () => {
    expect(fadeStepMs(60, null)).toBeCloseTo(66.667, 2);
    expect(fadeStepMs(60, 300)).toBe(67);
    expect(fadeLook(6)).toEqual({ opacity: 0.6, blur: expect.closeTo(1.6, 6) });
    expect(fadeLook(3).blur).toBe(0);
    expect(fadeLook(15).opacity).toBe(0);
  });

  it('bounds its speed by the ceiling', () => {
    expect(regressRange(null)).toEqual({ min: 20, max: 700, step: 10, presets: [20, 40, 60, 100, 150, 200, 300, 400] });
    expect(regressRange(180)).toEqual({ min: 20, max: 180, step: 1, presets: [20, 40, 60, 100, 150] });
  });

  it('shows a two-word group every 600 ms at 200 KDK while the rhythm moves every 400 ms', () => {
    expect(subvocalTickMs(200)).toBe(600);
    expect([0, 399, 400, 1200, 1600].map(syllableIndex)).toEqual([0, 0, 1, 3, 0]);
  });
});
