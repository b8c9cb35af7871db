// The readers live with the stored values they read; the programme's callers keep
// finding them here.
export * from '../store/programReaders';
