#pragma once

// Held while a whole-picture job (an open, a turn or zoom, a filter) runs: there is one at a
// time, and MainWindow::pictureJobRunning() says whether one does.
class PictureJobHold {
  public:
    PictureJobHold();
    ~PictureJobHold();
    PictureJobHold(const PictureJobHold&) = delete;
    PictureJobHold& operator=(const PictureJobHold&) = delete;
};
