/*
 * Builds linked programs from vertex and fragment source, turning compile and link failures into
 * exceptions that carry the driver's log. Asset files are read to text first and then take the
 * same path as source strings. Uniform setters share one route: find the location through a
 * per-program cache, make the program current if it isn't, set the value and switch back.
 */
#include "platform/GlslProg.h"

#include "platform/Files.h"

#include <fstream>
#include <sstream>
#include <glm/gtc/type_ptr.hpp>

namespace platform {

namespace {

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating NUL in this length, so the buffer has room for it; the loop below
    // strips it along with trailing newlines.
    std::string log(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

GLuint compile(GLenum stage, const std::string& source, const std::string& label) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log belongs to the shader object, so it is copied out before the delete.
        std::string log = shaderLog(shader);
        glDeleteShader(shader);
        throw GlslProgException(std::string(stage == GL_VERTEX_SHADER ? "Vertex" : "Fragment") + " shader of " +
                                label + " failed to compile: " + log);
    }
    return shader;
}

// Renderers set uniforms while their program is bound; then nothing is switched or restored.
struct ProgramRestore {
    GLint previous = 0;
    bool switched = false;
    explicit ProgramRestore(GLuint program) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        switched = GLuint(previous) != program;
        if (switched) glUseProgram(program);
    }
    ~ProgramRestore() {
        if (switched) glUseProgram(GLuint(previous));
    }
};

} // namespace

GlslProg::GlslProg(const std::string& label) : mLabel(label), mContext(glContextToken()) {
    mId = glCreateProgram();
}

GlslProg::~GlslProg() {
    if (mId && glContextAlive(mContext)) glDeleteProgram(mId);
}

GlslProgRef GlslProg::create(const std::string& vertexSource, const std::string& fragmentSource,
                             const std::string& label) {
    // The shared pointer owns the program object from here on, so a throw below also deletes it.
    GlslProgRef prog(new GlslProg(label));
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, label);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragmentSource, label);
    } catch (...) {
        // vs is a bare GL name without an owner, so it is released by hand before the exception
        // goes on.
        glDeleteShader(vs);
        throw;
    }
    glAttachShader(prog->mId, vs);
    glAttachShader(prog->mId, fs);
    glLinkProgram(prog->mId);
    // An attached shader would only be flagged for deletion; once detached, both are freed by the
    // deletes below. This comes before the status check so that a failed link leaves no shaders
    // behind.
    glDetachShader(prog->mId, vs);
    glDetachShader(prog->mId, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(prog->mId, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) throw GlslProgException("Program " + label + " failed to link: " + programLog(prog->mId));
    return prog;
}

std::string GlslProg::loadAssetText(const std::string& fileName) {
    std::filesystem::path path = assetDir() / fileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw GlslProgException("Cannot read shader asset " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

GlslProgRef GlslProg::createFromAssets(const std::string& vertexFile, const std::string& fragmentFile) {
    // The label joins both names: for "a.vert" and "a.frag" a compile error starts "Vertex shader
    // of a.vert + a.frag failed to compile".
    return create(loadAssetText(vertexFile), loadAssetText(fragmentFile), vertexFile + " + " + fragmentFile);
}

void GlslProg::bind() const { glUseProgram(mId); }

GLint GlslProg::getUniformLocation(const std::string& name) const {
    auto it = mUniforms.find(name);
    if (it != mUniforms.end()) return it->second;
    GLint location = glGetUniformLocation(mId, name.c_str());
    // A result of -1 is cached too, so an inactive name asks the driver once. Locations are fixed
    // at link time, and create links before it hands the program out.
    mUniforms.emplace(name, location);
    return location;
}

GLint GlslProg::getAttribLocation(const std::string& name) const { return glGetAttribLocation(mId, name.c_str()); }

// The setters below pass lambdas that capture their arguments by reference, which holds because
// set runs before this returns.
template <typename Set> bool GlslProg::setUniform(const std::string& name, Set set) const {
    GLint location = getUniformLocation(name);
    // Leaving here, before ProgramRestore, spares an inactive uniform the query and switch of the
    // current program.
    if (location < 0) return false;
    ProgramRestore restore(mId);
    set(location);
    return true;
}

bool GlslProg::uniform(const std::string& name, int value) const {
    return setUniform(name, [&](GLint l) { glUniform1i(l, value); });
}
bool GlslProg::uniform(const std::string& name, float value) const {
    return setUniform(name, [&](GLint l) { glUniform1f(l, value); });
}
bool GlslProg::uniform(const std::string& name, const glm::vec2& value) const {
    return setUniform(name, [&](GLint l) { glUniform2fv(l, 1, glm::value_ptr(value)); });
}
bool GlslProg::uniform(const std::string& name, const glm::vec3& value) const {
    return setUniform(name, [&](GLint l) { glUniform3fv(l, 1, glm::value_ptr(value)); });
}
bool GlslProg::uniform(const std::string& name, const glm::vec4& value) const {
    return setUniform(name, [&](GLint l) { glUniform4fv(l, 1, glm::value_ptr(value)); });
}
bool GlslProg::uniform(const std::string& name, const glm::mat4& value, bool transpose) const {
    // glm stores matrices column by column, as GL expects, so the default passes GL_FALSE.
    return setUniform(name,
                      [&](GLint l) { glUniformMatrix4fv(l, 1, transpose ? GL_TRUE : GL_FALSE, glm::value_ptr(value)); });
}
// count is in array elements, and values must point to at least that many ints.
bool GlslProg::uniform(const std::string& name, const int* values, int count) const {
    return setUniform(name, [&](GLint l) { glUniform1iv(l, count, values); });
}
bool GlslProg::uniform(const std::string& name, const float* values, int count) const {
    return setUniform(name, [&](GLint l) { glUniform1fv(l, count, values); });
}

} // namespace platform
