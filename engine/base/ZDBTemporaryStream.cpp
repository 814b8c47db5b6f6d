#include "engine/base/ZDBTemporaryStream.h"

#include "engine/base/ZDBFileStream.h"
#include "engine/base/ZDBMemoryStream.h"

TZDBTemporaryStream::TZDBTemporaryStream(bool memoryOnly)
    : memoryOnly_(memoryOnly), current_(std::make_unique<TZDBMemoryStream>()) {}

TZDBTemporaryStream::~TZDBTemporaryStream() = default;

int32_t TZDBTemporaryStream::Read(void* buffer, int32_t count) {
    return current_->Read(buffer, count);
}

int32_t TZDBTemporaryStream::Write(const void* buffer, int32_t count) {
    if (!InFile() && !memoryOnly_ && count > 0 && current_->GetPosition() + count > MemoryThreshold)
        MoveToFile();
    return current_->Write(buffer, count);
}

int64_t TZDBTemporaryStream::Seek(int64_t offset, TSeekOrigin origin) {
    return current_->Seek(offset, origin);
}

void TZDBTemporaryStream::SetSize(int64_t size) {
    current_->SetSize(size);
}

int64_t TZDBTemporaryStream::GetSize() {
    return current_->GetSize();
}

// The file stream deletes the file when it is freed, also when copying into it fails; the
// memory stream stays current until the copy is complete.
void TZDBTemporaryStream::MoveToFile() {
    std::unique_ptr<TZDBFileStream> file = TZDBFileStream::CreateTemporary();
    // Copying moves the memory stream's position; the file continues from where it was.
    const int64_t position = current_->GetPosition();
    file->SetBlockSize(BlockSize());
    file->LoadFromStream(*current_);
    file->SetPosition(position);
    fileName_ = file->FileName();
    current_ = std::move(file);
}
