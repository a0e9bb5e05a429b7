#include "door/exitinfo_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "door/trace_log.h"
#include "platform/base/dos_file.h"
#include "platform/base/file_calls.h"
#include "platform/base/file_replacement.h"
#include "platform/base/io_error.h"
#include "platform/base/settings.h"

using exitinfo::Layout;
using exitinfo::LayoutId;

namespace {

constexpr int kConversionFailed = 5;  // reported as a missing EXITINFO.BBS
constexpr size_t kMaxName = 79;       // a DOS directory search sees no more

// The hand-back order of the backups.
constexpr LayoutId kHandBackOrder[] = {LayoutId::kRa110, LayoutId::kQbbs275, LayoutId::kQbbs276,
                                       LayoutId::kQbbs280, LayoutId::kSbbs117};

bool& FlagOf(HandoverFlags& flags, LayoutId id) {
  switch (id) {
    case LayoutId::kRa110: return flags.ra110;
    case LayoutId::kQbbs275: return flags.qbbs275;
    case LayoutId::kQbbs276: return flags.qbbs276;
    case LayoutId::kQbbs280: return flags.qbbs280;
    case LayoutId::kSbbs117: return flags.sbbs117;
  }
  return flags.ra110;
}

// A file that replaces another as a whole (see dos::FileReplacement). It
// takes the permissions of `mode_from` (EXITINFO.BBS as the BBS left it)
// when that exists.
class ReplacementFile {
 public:
  ReplacementFile(std::string dir, const std::string& name)
      : target_(dos::ResolvePath(dir + name)) {}

  int Create(const std::string& mode_from) {
    int error = replacement_.Create(target_, target_ + ".TMP", dos::Access::kPublic);
    if (error != 0) return error;
    struct stat from, self;
    int fd = replacement_.file().fd();
    if (stat(dos::ResolvePath(mode_from).c_str(), &from) == 0 && S_ISREG(from.st_mode) &&
        fstat(fd, &self) == 0 && S_ISREG(self.st_mode)) {
      fchmod(fd, from.st_mode & 07777);
    }
    return 0;
  }

  // Writes, syncs and closes; 0 or the DOS error number.
  int Write(const std::vector<uint8_t>& record) {
    int error = replacement_.file().WriteAll(record.data(), record.size());
    int finish_error = replacement_.Finish();
    return error != 0 ? error : finish_error;
  }

  // Renames the written file over the target; 0 or the DOS error number.
  int Replace() { return replacement_.Install(); }
  void Discard() { replacement_.Discard(); }

 private:
  std::string target_;
  dos::FileReplacement replacement_;
};

class Conversion {
 public:
  Conversion(const ConversionSettings& settings, HandoverFlags& flags,
             exitinfo::MappingMemory& memory)
      : trace_path_(settings.trace_path), flags_(flags), memory_(memory), dir_(settings.directory) {
    if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
  }

  int Run() {
    Trace("ExitInfo.BBS Conversion Routines");
    int code = 0;
    if (flags_.converted) {
      code = HandBackThisRun();
      flags_.converted = false;
      memory_.Forget();
    } else {
      code = Detect();
    }
    if (code != 0) return code;
    Trace(flags_.ra200 ? "RA200 is true" : "RA200 is NOT true... hmmm");
    return 0;
  }

 private:
  void Trace(std::string_view text) { TraceLine(trace_path_, text); }
  static std::string Number(int n) { return std::to_string(n); }

  int Detect() {
    Trace("Converting : " + dir_ + "ExitInfo.BBS");
    if (!dos::Exists((dir_ + "ExitInfo.BBS").substr(0, kMaxName))) {
      Trace(dir_ + "ExitInfo.BBS" + " Not Found!");
      return kConversionFailed;
    }
    switch (dos::FileSize(dir_ + "ExitInfo.BBS")) {
      case 644:
        if (settings::QuickBbs()) {
          Trace("QBBS V2.75 Exitinfo.bbs found - Converting to RA 2.00");
          return ForwardAndFlag(LayoutId::kQbbs275, "");
        }
        if (settings::SuperBbs()) {
          Trace("SuperBBS V1.17 Exitinfo.bbs found - Converting to RA 2.00");
          return ForwardAndFlag(LayoutId::kSbbs117, "");
        }
        return 0;
      case 702:
        Trace("QBBS V2.76 Exitinfo.bbs found - Converting to RA 2.00");
        return ForwardAndFlag(LayoutId::kQbbs276, "QBBS276 := True;");
      case 903:
        Trace("QBBS V2.80 Exitinfo.bbs found - Converting to RA 2.00");
        return ForwardAndFlag(LayoutId::kQbbs280, "QBBS280 := True;");
      case 1493:
        Trace("RA V1.10 Exitinfo.bbs found - Converting to RA 2.00");
        return ForwardAndFlag(LayoutId::kRa110, "");
      case static_cast<long long>(exitinfo::kRa200Size):
        Trace("RA V2.00 Exitinfo.bbs - No Change Required");
        flags_.ra200 = true;
        Trace("Setting RA200 to TRUE");
        return 0;
      default: return 0;
    }
  }

  // The flags are set only once the conversion has succeeded.
  int ForwardAndFlag(LayoutId id, std::string_view flag_trace) {
    int code = Forward(exitinfo::LayoutOf(id));
    if (code != 0) return code;
    flags_.converted = true;
    if (!flag_trace.empty()) Trace(flag_trace);
    FlagOf(flags_, id) = true;
    return 0;
  }

  // A backup of this layout already here was left by a run cut short; it
  // holds a caller's record as his BBS wrote it, which the hand-back never
  // gave back. It is kept for the sysop under the first free name
  // EXITINFO.<ext>.<n>, never overwritten by this caller's.
  int KeepEarlierBackup(const std::string& backup_name) {
    const std::string earlier = dos::ResolvePath(dir_ + backup_name);
    struct stat st;
    if (lstat(earlier.c_str(), &st) != 0) return 0;
    for (int n = 1; n <= 999; ++n) {
      const std::string kept = dir_ + backup_name + "." + std::to_string(n);
      if (dos::LinkCall(earlier, kept) != 0) {
        if (errno == EEXIST) continue;
        break;
      }
      if (dos::UnlinkCall(earlier) != 0) break;
      dos::SyncDirectoryOf(kept);
      Trace("Keeping " + earlier + " of an earlier run as " + kept);
      return 0;
    }
    Trace("Error " + Number(dos::ErrorFromErrno(errno)) + " Trying To Keep " + earlier);
    return kConversionFailed;
  }

  int Forward(const Layout& layout) {
    const std::string exitinfo_name = dir_ + "EXITINFO.BBS";
    const std::string backup_name = std::string("EXITINFO.") + layout.extension;
    Trace("Opening " + std::string(layout.label) + " ExitInfo.Bbs");
    std::vector<uint8_t> record(layout.size);
    {
      dos::File in;
      if (int error = in.Open(exitinfo_name, dos::OpenMode::kRead)) {
        Trace("Error " + Number(error) + " Trying To Open " + exitinfo_name);
        return kConversionFailed;
      }
      Trace("Reading...");
      if (int error = in.ReadExact(record.data(), record.size())) {
        in.Close();
        Trace("Error " + Number(error) + " Trying To Read " + exitinfo_name);
        return kConversionFailed;
      }
      in.Close();
    }

    if (int error = KeepEarlierBackup(backup_name)) return error;
    Trace("Creating " + dir_ + backup_name + " (BackUp)");
    ReplacementFile backup(dir_, backup_name);
    auto backup_create_failed = [&](int error) {
      Trace("Error " + Number(error) + " Trying To Create " + dir_ + backup_name + "  (Temp File)");
      return kConversionFailed;
    };
    if (int error = backup.Create(exitinfo_name)) return backup_create_failed(error);
    if (int error = backup.Write(record)) return error;
    if (int error = backup.Replace()) return backup_create_failed(error);

    // EXITINFO.BBS is not deleted here: the new file replaces it in one step
    // below, so that a kill in between never leaves the BBS without it.
    Trace("Deleting " + exitinfo_name);
    Trace("Transfering " + std::string(layout.label) + " Data to RA 2.00 Format");
    std::vector<uint8_t> ra = exitinfo::MapForward(layout, record, memory_);

    // On any failure from here the BBS's own file is still in place, so the
    // backup is taken away again rather than left to confuse a later run.
    auto undo = [&](int code) {
      dos::Remove(dir_ + backup_name);
      dos::SyncDirectoryOf(dir_ + backup_name);
      memory_.Forget();
      return code;
    };
    Trace("Creating " + exitinfo_name);
    ReplacementFile out(dir_, "EXITINFO.BBS");
    auto create_failed = [&](int error) {
      Trace("Error " + Number(error) + " Trying To Create " + exitinfo_name + "  (RA 2.00)");
      return undo(kConversionFailed);
    };
    if (int error = out.Create(exitinfo_name)) return create_failed(error);
    if (int error = out.Write(ra)) {
      out.Discard();
      return undo(error);
    }
    if (int error = out.Replace()) return create_failed(error);
    Trace("Finished");
    return 0;
  }

  // Only the backup of the layout found at start-up belongs to this run; a
  // backup of another layout, left by an earlier run that was cut short, is
  // never applied to this run's EXITINFO.BBS and is left where it is for the
  // sysop.
  int HandBackThisRun() {
    for (LayoutId id : kHandBackOrder) {
      const Layout& layout = exitinfo::LayoutOf(id);
      if (FlagOf(flags_, id)) {
        if (int code = HandBack(layout)) return code;
      } else if (dos::Exists((dir_ + "Exitinfo." + layout.extension).substr(0, kMaxName))) {
        Trace("Leaving " + dir_ + "Exitinfo." + layout.extension + " alone (not from this run)");
      }
    }
    return 0;
  }

  int HandBack(const Layout& layout) {
    const std::string exitinfo_name = dir_ + "EXITINFO.BBS";
    const std::string backup_name = dir_ + "ExitInfo." + layout.extension;
    const std::string label = layout.label;
    Trace("Opening " + label + " ExitInfo." + layout.extension);
    std::vector<uint8_t> backup(layout.size);
    {
      dos::File in;
      if (int error = in.Open(backup_name, dos::OpenMode::kRead)) {
        Trace("Error " + Number(error) + " Trying To Open " + backup_name);
        return kConversionFailed;
      }
      Trace("Reading...");
      if (int error = in.ReadExact(backup.data(), backup.size())) {
        in.Close();
        Trace("Error " + Number(error) + " Trying To Read " + backup_name);
        return kConversionFailed;
      }
      in.Close();
    }

    Trace("Opening " + exitinfo_name);
    std::vector<uint8_t> ra(exitinfo::kRa200Size);
    {
      dos::File in;
      if (int error = in.Open(exitinfo_name, dos::OpenMode::kRead)) {
        Trace("Error " + Number(error) + " Trying To Open " + exitinfo_name + "  (RA 2.00)");
        return kConversionFailed;
      }
      Trace("Reading");
      if (int error = in.ReadExact(ra.data(), ra.size())) return error;
      in.Close();
    }

    // As in the forward conversion, the rebuilt file replaces EXITINFO.BBS
    // in one step instead of after a deletion.
    Trace("Deleting " + exitinfo_name);
    Trace("Transfering RA 2.00 Data back to " + label + " Format");
    std::vector<uint8_t> record = exitinfo::MapBack(layout, ra, backup, memory_);

    Trace("Creating " + exitinfo_name);
    ReplacementFile out(dir_, "EXITINFO.BBS");
    auto create_failed = [&](int error) {
      Trace("Error " + Number(error) + " Trying To Create " + exitinfo_name + "  (" + label + ")");
      return kConversionFailed;
    };
    if (int error = out.Create(exitinfo_name)) return create_failed(error);
    Trace("Writing");
    if (int error = out.Write(record)) return error;
    if (int error = out.Replace()) return create_failed(error);

    Trace("Deleting " + dir_ + "Exitinfo." + layout.extension);
    if (int error = dos::Remove(dir_ + "Exitinfo." + layout.extension)) {
      Trace("Error " + Number(error) + " Trying To Delete " + dir_ + "Exitinfo." +
            layout.extension);
    }
    dos::SyncDirectoryOf(exitinfo_name);
    Trace("Finished");
    return 0;
  }

  const std::string& trace_path_;
  HandoverFlags& flags_;
  exitinfo::MappingMemory& memory_;
  std::string dir_;
};

}  // namespace

int RunExitInfoConversion(const ConversionSettings& settings, HandoverFlags& flags,
                          exitinfo::MappingMemory& memory) {
  return Conversion(settings, flags, memory).Run();
}
