export * from './types';
export * from './grades';
export * from './library';
export * from './phraseBank';
export * from './keywords';
export * from './boot';
