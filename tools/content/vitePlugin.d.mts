export declare function readingContent(): {
  name: string;
  config: () => { server: { fs: { allow: string[] } } };
  transformIndexHtml: {
    order: 'pre';
    handler: () => Promise<Array<{ tag: string; attrs?: Record<string, string>; children?: string; injectTo?: 'head' }>>;
  };
};
