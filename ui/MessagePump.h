#pragma once
// Installs the interface thread's message pump for owners that wait for a
// worker (PumpMessages in app/): pending events are handled, so messages
// that workers send or post to windows get through while the owner waits.
void InstallQtMessagePump();
