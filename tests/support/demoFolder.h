#ifndef VELMORA_DEMO_FOLDER_H
#define VELMORA_DEMO_FOLDER_H

#include <string>

// A demo in a new temporary folder: data/js/engine.js and effect files written by the test. The
// end-to-end tests run the program in it; the in-process tests enter it.
class DemoFolder {
  public:
    DemoFolder();
    // With engine(length, playerBody) written.
    DemoFolder(const std::string &length, const std::string &playerBody);
    // Puts the working directory back when the folder was entered.
    ~DemoFolder();
    DemoFolder(const DemoFolder &) = delete;
    DemoFolder &operator=(const DemoFolder &) = delete;

    const std::string &path() const { return path_; }
    // Writes the file below the folder (making its folders); returns its absolute path.
    std::string write(const std::string &relative, const std::string &text) const;
    // data/js/engine.js with that text.
    void engine(const std::string &text) const;
    // data/js/engine.js whose processDemoScript sets the demo's length and whose processPlayer has the body.
    void engine(const std::string &length, const std::string &playerBody) const;
    // An effect file data/js/<name>.js whose constructor has the body; returns its relative path.
    std::string effect(const std::string &name, const std::string &body) const;
    // Works in the folder as the program started there would: the working directory is the
    // folder and the start path <folder>/velmora, so data paths resolve below it. False when
    // the working directory could not be changed.
    bool enter();

  private:
    std::string path_;
    std::string previousDirectory_;
};

#endif
