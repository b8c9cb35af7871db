import { installWindowMode } from './host/windowMode';

installWindowMode();
