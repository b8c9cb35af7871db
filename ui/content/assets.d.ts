// Plain-text files imported whole (word lists).
declare module '*.txt?raw' {
  const text: string;
  export default text;
}
