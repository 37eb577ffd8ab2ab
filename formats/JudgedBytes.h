#pragma once

#include <QIODevice>

namespace platform {

// The first `size` bytes of another device, read through: never further, even should the
// device (a file) grow meanwhile, and not at all once the worker job that reads is cancelled,
// so that a reader of it fails at its next read and gives its memory back.
class JudgedBytes : public QIODevice {
  public:
    JudgedBytes(QIODevice& source, qint64 size);
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;
    // The device read through, for a reader that hands it on whole (a helper process).
    QIODevice& source() const { return m_source; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QIODevice& m_source;
    const qint64 m_size;
    qint64 m_at = 0;
};

} // namespace platform
