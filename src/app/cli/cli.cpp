#include "app/cli/cli.hpp"

#include <CLI/CLI.hpp>
#include <map>
#include <optional>
#include <string>

#include "app/cli/compile_command.hpp"
#include "app/frame_judge.hpp"
#include "app/parse_options.hpp"
#include "app/run_state.hpp"
#include "app/version.hpp"
#include "platform/files.hpp"
#include "site/site.hpp"

namespace vl {
namespace {

// The usage line of the help: the subcommand comes first, not after GAME_DIR as CLI11 would
// put it.
class TUsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    if (app->get_parent() != nullptr) return CLI::Formatter::make_usage(app, std::move(name));
    return "Usage: vesperline [OPTIONS] GAME_DIR\n       vesperline compile [OPTIONS] GAME_DIR SOURCE...\n";
  }
};

}  // namespace

int RunCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                   bool errIsTerminal, const std::function<void(TRunState&)>& prepare) {
  // vesperline compile …: the compiler, with options of its own.
  if (argc >= 2 && argv[1] && std::string(argv[1]) == "compile") return RunCompileCommand(argc - 1, argv + 1, out, err);
  CLI::App app{"Vesperline: disassembles the compiled scripts of SCI games into .sca listings.",
               "vesperline"};
  std::string gameDir;
  std::string outputDir;
  std::string generation = "auto";
  bool quiet = false;
  bool detectOnly = false;
  bool html = false;
  bool source = false;
  unsigned jobs = 0;
  // The window's captions are accepted as well as the short names; "auto" decides
  // from the game's files.
  const std::map<std::string, std::optional<TSciVersion>> generations = {
      {"auto", std::nullopt},
      {"early-sci0", svEarlySci0}, {"<= 0.000.343", svEarlySci0},
      {"sci0", svSci0},            {"0.000.343+", svSci0},
      {"sci1", svSci1},            {"1.000.000+", svSci1},
      {"sci11", svSci11},          {"1.001.000+", svSci11},
      {"sci2", svSci2},            {"2.000.000+", svSci2}};
  app.add_option("GAME_DIR", gameDir,
                 "The game's folder as shipped (RESOURCE.MAP and its RESOURCE.NNN packages, or RESMAP.NNN and RESSCI.NNN) "
                 "or a folder of extracted script.NNN and VOCAB.NNN files")
      ->required();
  const CLI::Option* outputOption =
      app.add_option("-o,--output", outputDir, "Folder for the listings (default: GAME_DIR)");
  app.add_option("-g,--generation", generation,
                 "Engine generation: auto (decided from the game's files, the default), "
                 "early-sci0 (\"<= 0.000.343\"), sci0 (\"0.000.343+\"), sci1 (\"1.000.000+\"), sci11 "
                 "(\"1.001.000+\", scripts split into script and heap resources) or sci2 (\"2.000.000+\", "
                 "SCI2 and SCI2.1: split scripts whose frame operands are two bytes)")
      ->check(CLI::IsMember(generations));
  app.add_flag("--detect", detectOnly,
               "Print what auto decides for GAME_DIR on standard output and write nothing");
  app.add_option("-j,--jobs", jobs,
                 "Scripts disassembled at once (default: 1 for fewer than 128 scripts, else 3 or the usable "
                 "cores if fewer; 1: one after another); the output is the same whatever the number, unless the "
                 "disk fills")
      ->check(CLI::Range(1u, 64u));
  app.add_flag("--html", html,
               "Also write a cross-referenced HTML site of the listings into OUTPUT_DIR/html/ "
               "(open html/index.html; no server needed)");
  app.add_flag("--source", source,
               "Also write each script as source in the script language into OUTPUT_DIR/src/NNN.sc, "
               "and print the decompiler's summary line");
  app.add_flag("-q,--quiet", quiet, "Print nothing on standard error; the exit code tells");
  // Listed in the help (and so in the man page and the completion); RunCompileCommand parses
  // its arguments before this parser sees them.
  app.formatter(std::make_shared<TUsageFormatter>());
  app.add_subcommand("compile", "Compile script source into patch files: vesperline compile GAME_DIR SOURCE... [-o OUTPUT_DIR]");
  app.set_version_flag("--version", VersionLine("vesperline"));
  app.footer(
      "Exit codes: 0 completed, 1 vocabulary files missing or unreadable, 2 a folder does "
      "not exist, 3 some listings could not be written, 64 usage error, 70 unexpected error.\n\n"
      "vesperline compile GAME_DIR SOURCE... [-o OUTPUT_DIR] compiles script source (.sc files) into "
      "patch files for the game (see vesperline compile --help); it exits with 65 for source with errors.");

  if (const auto code = ParseOptions(app, argc, argv, "vesperline", kExitUsage, out, err)) return *code;
  // Only a missing -o means the game folder; an empty one is checked like any other text.
  if (outputOption->count() == 0) outputDir = gameDir;

  TRunState run;
  if (prepare) prepare(run);
  if (detectOnly) {
    try {
      if (!platform::DirectoryExists(gameDir)) {
        // The run's own message, as a run would give it.
        const std::string message = "** Error: Directory " + gameDir + " does not exist!\n";
        if (!quiet) std::fwrite(message.data(), 1, message.size(), err);
        return 2;
      }
      const auto game = run.OpenGameSource(gameDir);
      const TDetection detection = DetectGeneration(*game, JudgeFramesFromCode);
      // What the run's first read would say about the packages (a map that cannot serve,
      // missing volumes), as the run says it.
      if (!quiet)
        for (const std::string& line : game->Notes()) std::fprintf(err, "%s\n", line.c_str());
      std::fprintf(out, "vesperline: %s\n", DescribeDetection(detection).c_str());
      return 0;
    } catch (const std::exception& error) {
      if (!quiet) std::fprintf(err, "vesperline: %s\n", error.what());
      return kExitInternal;
    }
  }

  const std::optional<TSciVersion> version = generations.at(generation);
  if (version) run.SetVersion(*version);
  run.DetectsGeneration = !version;
  run.Jobs = jobs;
  bool progressShown = false;
  auto clearProgress = [&] {
    if (progressShown) std::fputs("\r\x1b[K", err);
    progressShown = false;
  };
  if (quiet) {
    run.OnDiagnostic = [](const std::string&) {};
  } else {
    run.OnDetected = [&](const TDetection& detection) {
      clearProgress();
      std::fprintf(err, "vesperline: %s\n", DescribeDetection(detection).c_str());
    };
    run.OnMessage = [&](const std::string& text) {
      clearProgress();
      std::fwrite(text.data(), 1, text.size(), err);
      std::fputc('\n', err);
    };
    run.OnDiagnostic = run.OnMessage;
    if (errIsTerminal) {
      run.OnStatus = [&](const std::string& text) {
        clearProgress();
        std::fwrite(text.data(), 1, text.size(), err);
        std::fflush(err);
        progressShown = true;
      };
    }
  }
  // With --html each listing's page is made as the listing is written, the index pages after the run.
  site::TSiteBuilder siteBuilder;
  if (html) {
    siteBuilder.Attach(run);
    siteBuilder.SetSourcePages(source);
    siteBuilder.SetGenerationLine(version ? std::string("Generation ") + VersionCaption(*version)
                                          : std::string("Generation: auto"));
    auto reportDetection = run.OnDetected;
    run.OnDetected = [&siteBuilder, reportDetection](const TDetection& detection) {
      siteBuilder.SetGenerationLine(DescribeDetection(detection));
      if (reportDetection) reportDetection(detection);
    };
  }
  run.WritesSource = source;
  TRunOutcome outcome = roCompleted;
  try {
    outcome = run.RunDisassembly(gameDir, outputDir);
    if (html && outcome == roCompleted) siteBuilder.Write(run);
  } catch (const std::exception& error) {
    // Out of memory on an absurdly large vocabulary file, say: report it, never crash.
    clearProgress();
    if (!quiet) std::fprintf(err, "vesperline: %s\n", error.what());
    return kExitInternal;
  }
  if (progressShown) std::fputc('\n', err);
  if (outcome == roDirectoryMissing) return kExitDirectoryMissing;
  if (run.ListingFailures() != 0) return kExitListingsNotWritten;
  return outcome == roFilesMissing ? kExitFilesMissing : 0;
}

}  // namespace vl
