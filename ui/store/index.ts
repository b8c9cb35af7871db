export * from './storage';
export * from './records';
export * from './keys';
export * from './sessions';
export * from './rekey';
export * from './dayState';
export * from './saveReceipt';
