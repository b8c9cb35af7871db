// Turkish case rules shared by the content and the programme.
// Lower-casing by Turkish rules costs microseconds per call and titles repeat across
// every plan; the result depends only on the text, so it is remembered (bounded).
const lowerCache = new Map<string, string>();

export function turkishLower(text: string): string {
  let out = lowerCache.get(text);
  if (out === undefined) {
    if (lowerCache.size >= 20000) lowerCache.clear();
    out = text.toLocaleLowerCase('tr-TR');
    lowerCache.set(text, out);
  }
  return out;
}
