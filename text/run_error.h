// The failures that end a run with the run-time error report: a class name and a message,
// as the report's class line shows them ("EInOutError: Invalid input").
#pragma once

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace gt::text {

class RunError : public std::exception {
 public:
  RunError(std::string class_name, std::string message)
      : class_name_(std::move(class_name)),
        message_(std::move(message)),
        line_(class_name_ + ": " + message_) {}

  const std::string& class_name() const { return class_name_; }
  const std::string& message() const { return message_; }
  // The report's class line: "<class>: <message>".
  const char* what() const noexcept override { return line_.c_str(); }

 private:
  std::string class_name_;
  std::string message_;
  std::string line_;
};

// I/O error codes of the run-time library and their messages; any other code c reads
// "Unknown Run-Time error : c" with c in at least three digits.
inline RunError io_error(int code) {
  const char* text = nullptr;
  switch (code) {
    case 2:
      text = "File not found";
      break;
    case 3:
      text = "Invalid filename";
      break;
    case 4:
      text = "Too many open files";
      break;
    case 5:
      text = "Access denied";
      break;
    case 6:
      text = "Invalid file handle";
      break;
    case 15:
      text = "Invalid drive specified";
      break;
    case 100:
      text = "Read past end of file";
      break;
    case 101:
      text = "Disk Full";
      break;
    case 102:
      text = "File not assigned";
      break;
    case 103:
      text = "File not open";
      break;
    case 104:
      text = "File not open for input";
      break;
    case 105:
      text = "File not open for output";
      break;
    case 106:
      text = "Invalid input";
      break;
    default: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "Unknown Run-Time error : %3.3d", code);
      return RunError("EInOutError", buf);
    }
  }
  return RunError("EInOutError", text);
}

// An operating-system error number (errno) as the I/O error the run-time library reports.
// Numbers without an equivalent keep their own value: "Unknown Run-Time error : 005" for EIO.
inline RunError os_error(int err) {
  switch (err) {
    case ENOENT:
      return io_error(2);
    case ENOTDIR:
    case ENAMETOOLONG:
      return io_error(3);
    case EMFILE:
    case ENFILE:
      return io_error(4);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ELOOP:
      return io_error(5);
    case EBADF:
      return io_error(6);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return io_error(101);
    default: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "Unknown Run-Time error : %3.3d", err);
      return RunError("EInOutError", buf);
    }
  }
}

inline RunError invalid_input() { return io_error(106); }
inline RunError read_past_end() { return io_error(100); }
inline RunError out_of_memory() { return RunError("EOutOfMemory", "Out of memory"); }
inline RunError range_error() { return RunError("ERangeError", "Range check error"); }
inline RunError invalid_operation() {
  return RunError("EInvalidOp", "Invalid floating point operation");
}
inline RunError zero_divide() { return RunError("EZeroDivide", "Division by zero"); }
inline RunError float_overflow() { return RunError("EOverflow", "Floating point overflow"); }

}  // namespace gt::text
