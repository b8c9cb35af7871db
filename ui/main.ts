import { installWindowMode } from './host/windowMode';
import { mountShell } from './shell';

installWindowMode();
mountShell();
