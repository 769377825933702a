#include "app/cli/compile_command.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli.hpp"
#include "app/parse_options.hpp"
#include "app/run_state.hpp"
#include "compile/compile.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

// The .sc files a SOURCE names: the file itself, or a folder's .sc files in name order.
std::vector<std::string> SourceFiles(const std::string& source) {
  std::error_code error;
  const std::filesystem::path path = platform::PathFromText(source);
  if (!std::filesystem::is_directory(path, error)) return {source};
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    const std::string name = platform::TextFromPath(entry.path().filename());
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".sc") == 0 && entry.is_regular_file(error))
      files.push_back(platform::JoinPath(source, name));
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<std::string> ReadText(const std::string& path) {
  const auto file = platform::ReadRegularFile(path, 16u << 20);
  if (!file) return std::nullopt;
  return std::string(file->bytes.begin(), file->bytes.end());
}

bool WriteOutput(const TRunContext& run, const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  std::string refusal;
  const std::unique_ptr<TOutputSink> sink = run.CreateOutput(path, &refusal);
  if (!sink) {
    why = refusal.empty() ? path + " cannot be created" : refusal;
    return false;
  }
  const bool written = sink->Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!sink->Close() || !written) {
    why = path + " could not be written whole";
    return false;
  }
  return true;
}

}  // namespace

int RunCompileCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  CLI::App app{"Compiles script source (.sc) into patch files that the game loads instead of its own scripts.",
               "vesperline compile"};
  std::string gameDir;
  std::vector<std::string> sources;
  std::string outputDir;
  std::string generation = "auto";
  std::string style = "auto";
  bool quiet = false;
  app.add_option("GAME_DIR", gameDir, "The game's folder: its vocabularies name the selectors, classes and kernel functions")
      ->required();
  app.add_option("SOURCE", sources, "A .sc file, or a folder of them")->required();
  const CLI::Option* outputOption =
      app.add_option("-o,--output", outputDir, "Folder for the patch files (default: GAME_DIR, where the game looks for them)");
  app.add_option("-g,--generation", generation,
                 "Engine generation: auto (decided from the game's files), sci0, sci1 (script.NNN), sci11 "
                 "(NNN.scr and NNN.hep) or sci2 (the same with two-byte frames)")
      ->check(CLI::IsMember({"auto", "early-sci0", "sci0", "sci1", "sci11", "sci2"}));
  app.add_option("--style", style,
                 "Code of the fan compiler (fan) or of the original developer's compiler (original); auto: the "
                 "source's \"; compiler:\" line, else fan")
      ->check(CLI::IsMember({"auto", "fan", "original"}));
  app.add_flag("-q,--quiet", quiet, "Print nothing on standard error; the exit code tells");
  app.footer(
      "Exit codes: 0 completed, 1 vocabulary files missing or unreadable, 2 a folder does not exist, 3 some "
      "patch files could not be written, 64 usage error, 65 source with errors (nothing of that file is "
      "written), 70 unexpected error.");
  if (const auto code = ParseOptions(app, argc, argv, "vesperline compile", kExitUsage, out, err)) return *code;
  if (outputOption->count() == 0) outputDir = gameDir;
  auto say = [&](const std::string& line) {
    if (!quiet) std::fprintf(err, "%s\n", line.c_str());
  };
  try {
    for (const std::string& folder : {gameDir, outputDir}) {
      if (!platform::DirectoryExists(folder)) {
        say("** Error: Directory " + folder + " does not exist!");
        return kExitDirectoryMissing;
      }
    }
    TRunState run;
    const std::unique_ptr<TGameSource> source = run.OpenGameSource(gameDir);
    run.Source = source.get();
    run.GameDirectory = gameDir;
    run.OutputDirectory = outputDir;
    if (generation == "auto") run.Generation = DetectGeneration(*source).settings;
    else if (generation == "early-sci0") run.SetVersion(svEarlySci0);
    else if (generation == "sci0") run.SetVersion(svSci0);
    else if (generation == "sci1") run.SetVersion(svSci1);
    else if (generation == "sci11") run.SetVersion(svSci11);
    else run.SetVersion(svSci2);
    run.OnMessage = say;
    // The vocabulary readers write listings; here only their tables are wanted.
    run.OpenOutput = [](const std::string&, std::string*) -> std::unique_ptr<TOutputSink> {
      return std::make_unique<TDiscardSink>();
    };
    bool read = true;
    if (run.Generation.ReadsWordList)
      read = run.Generation.WordListInVocab900 ? ReadWordList900(run, run.Vocab) : ReadWordList(run, run.Vocab);
    read = read && ReadClassTable(run, run.Vocab) && ReadSelectorNames(run, run.Vocab) &&
           (ReadKernelNames(run, run.Vocab) || run.Generation.SplitScripts);
    if (!read) return kExitFilesMissing;
    run.OpenOutput = platform::CreateFileOutput;

    if (run.Generation.SplitScripts) ReadSplitExports(run, run.Vocab);
    compile::TGameNames names = compile::FromVocabTables(run.Vocab, run.Generation.SplitScripts);
    if (!run.Generation.SplitScripts) names.exportsOf = compile::ExportsFromSource(*source, run.Generation.EarlyScripts);
    compile::TCompileOptions options;
    options.layout = run.Generation.SplitScripts ? compile::TScriptLayout::Split : compile::TScriptLayout::Blocks;
    options.wideFrames = run.Generation.WideFrames;
    if (style == "fan") options.policy = compile::FanPolicy();
    if (style == "original") options.policy = compile::OriginalPolicy();

    bool errors = false, lost = false;
    std::map<std::string, uint16_t> newSelectors, newClasses;
    for (const std::string& given : sources) {
      const std::vector<std::string> files = SourceFiles(given);
      if (files.empty()) say("vesperline: " + given + " holds no .sc file");
      for (const std::string& path : files) {
        const std::optional<std::string> text = ReadText(path);
        if (!text) {
          say(path + ": error: the file cannot be read");
          errors = true;
          continue;
        }
        const std::filesystem::path folder = platform::PathFromText(path).parent_path();
        const compile::TIncludeReader include = [&folder](const std::string& name) -> std::optional<std::string> {
          return ReadText(platform::TextFromPath(folder / platform::PathFromText(name)));
        };
        const compile::TCompileResult result = compile::CompileSource(path, *text, names, include, options);
        if (!result.Ok()) {
          for (const std::string& line : result.errors) say(line);
          errors = true;
          continue;
        }
        for (const compile::TOutputFile& file : result.files) {
          const std::string target = platform::JoinPath(outputDir, file.name);
          std::string why;
          if (!WriteOutput(run, target, file.bytes, why)) {
            say("** Error: " + why);
            lost = true;
          } else {
            say("vesperline: compiled " + path + " to " + target + " (" + std::to_string(file.bytes.size()) + " bytes)");
          }
        }
        newSelectors.insert(result.newSelectors.begin(), result.newSelectors.end());
        newClasses.insert(result.newClasses.begin(), result.newClasses.end());
        compile::AddNewSelectors(names, result);
        compile::AddNewClasses(names, result);
      }
    }
    if (!newSelectors.empty()) {
      for (const auto& [name, number] : newSelectors)
        say("vesperline: new selector " + name + " = " + std::to_string(number));
      const std::string target = platform::JoinPath(outputDir, "vocab.997");
      std::string why;
      if (!WriteOutput(run, target, compile::SelectorVocabulary(names), why)) {
        say("** Error: " + why);
        lost = true;
      } else {
        say("vesperline: wrote the selector vocabulary with the new selectors to " + target);
      }
    }
    if (!newClasses.empty()) {
      for (const auto& [name, number] : newClasses) say("vesperline: new class " + name + " = " + std::to_string(number));
      const std::string target = platform::JoinPath(outputDir, "vocab.996");
      std::string why;
      if (!WriteOutput(run, target, compile::ClassVocabulary(names), why)) {
        say("** Error: " + why);
        lost = true;
      } else {
        say("vesperline: wrote the class table with the new classes to " + target);
      }
    }
    if (lost) return kExitListingsNotWritten;
    return errors ? kExitSourceErrors : 0;
  } catch (const std::exception& error) {
    say(std::string("vesperline: ") + error.what());
    return kExitInternal;
  }
}

}  // namespace vl
