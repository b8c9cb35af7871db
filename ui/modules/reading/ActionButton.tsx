// The action button of the exercises: its label is shown after the shared normalisation, so
// the many historical spellings of "start", "save and go on" and "again" read the same way.
import type { ButtonHTMLAttributes } from 'react';
import { normalizeButtonLabel } from './pacing';

export interface ActionButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children'> {
  label: string;
  quiet?: boolean;
}

export function LXActionButton({ label, quiet = false, className, type, ...rest }: ActionButtonProps) {
  const cls = ['lx-button', quiet ? 'lx-button-quiet' : '', className ?? ''].filter(Boolean).join(' ');
  return <button type={type ?? 'button'} className={cls} {...rest}>{normalizeButtonLabel(label)}</button>;
}
