// The main window's recording buttons and timers: each handler is one call into
// scriv::RecordingControl.
#include "net/recording_control.h"
#include "ui/Scriv_main.h"

void TForm1::GoRecordClick() { rec().StartRecording(); }
void TForm1::GoStopClick() { rec().StopRecording(); }
void TForm1::GoClearClick() { rec().ClearRecording(); }
void TForm1::GoSaveClick() { rec().SaveRecording(true); }
void TForm1::GoLoadClick() { rec().LoadRecording(true); }
void TForm1::GoPlayClick() { rec().OpenInReplay(); }
void TForm1::Timer1Timer() { rec().UpdateElapsedStatus(); }
void TForm1::Timer2Timer() { rec().UpdateMemoryGauge(); }
