// Writing a trace as it is made, for recordings of any length: records are encoded (by the
// one encoding, trace::Encoder) into a buffer that goes to a sink in pieces of whole
// records, so that the file, wherever it ends, is a valid trace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/trace/trace.h"

namespace trace {

// Where the bytes of a streamed trace go.
class Sink {
 public:
  virtual ~Sink() = default;
  // Appends the bytes and hands them on to the file; false when not all of them got there.
  virtual bool write(const uint8_t* bytes, size_t count) = 0;
  // Cuts the file back to its first `size` bytes after a failed write.
  virtual void cut(uint64_t size) = 0;
};

class StreamWriter : public Encoder {
 public:
  // The header is the first record; the file never grows past `limit` bytes.
  StreamWriter(Sink& sink, uint64_t limit);

  enum class Status { Ok, Limit, WriteError };

  // Ends a group of records that belong together (the records of one call): it is kept
  // whole, or dropped whole when it would take the file past the limit. Hands the buffer to
  // the sink once it holds kFlushBytes. Anything but Ok ends the stream: the file holds the
  // groups before.
  Status commit();
  // Hands every committed group to the sink now.
  Status flush();

  // Bytes committed so far, the header included.
  uint64_t size() const { return written_ + whole_; }

  static constexpr size_t kFlushBytes = 1u << 20;

 private:
  Sink& sink_;
  uint64_t limit_;
  uint64_t written_ = 0;  // bytes the sink holds
  size_t whole_ = 0;      // bytes of the buffer that are committed groups
};

}  // namespace trace
