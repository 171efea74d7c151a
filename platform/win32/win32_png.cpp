// Pictures as PNG through the Windows Imaging Component (see platform/host.h): part of
// Windows, so the tools that write pictures need no library of their own. A file of its own
// in the host library, so that only those tools link it and import COM.
#include <windows.h>

#include <wincodec.h>

#include <vector>

#include "platform/host.h"

namespace {

// A COM interface pointer, released when it goes.
template <class T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
};

// One frame of 24-bit BGR pixels into the PNG encoder over `stream`. That is the encoder's own
// layout, so it converts nothing; were it to answer with another format (one with alpha, say),
// the picture is refused rather than written differently.
bool encode_png(IWICImagingFactory* factory, IWICStream* stream, int32_t width, int32_t height, const uint32_t* rgb) {
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p)) ||
      FAILED(encoder.p->Initialize(stream, WICBitmapEncoderNoCache)) ||
      FAILED(encoder.p->CreateNewFrame(&frame.p, &options.p)) || FAILED(frame.p->Initialize(options.p)) ||
      FAILED(frame.p->SetSize(UINT(width), UINT(height))))
    return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame.p->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) return false;
  const size_t stride = size_t(width) * 3;
  std::vector<BYTE> bgr(stride * size_t(height));
  for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
    bgr[3 * i + 0] = BYTE(rgb[i]);
    bgr[3 * i + 1] = BYTE(rgb[i] >> 8);
    bgr[3 * i + 2] = BYTE(rgb[i] >> 16);
  }
  return SUCCEEDED(frame.p->WritePixels(UINT(height), UINT(stride), UINT(bgr.size()), bgr.data())) &&
         SUCCEEDED(frame.p->Commit()) && SUCCEEDED(encoder.p->Commit());
}

}  // namespace

bool HOST_WritePng(const char* path, int32_t width, int32_t height, const uint32_t* rgb) {
  // The encoder takes the whole picture's bytes in one 32-bit count.
  if (!path || !rgb || width <= 0 || height <= 0 || uint64_t(width) * 3 * uint64_t(height) > 0x7FFFFFFFu)
    return false;
  const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (length <= 0) return false;
  std::vector<wchar_t> name(static_cast<size_t>(length));
  MultiByteToWideChar(CP_ACP, 0, path, -1, name.data(), length);
  // COM for this call, in whatever mode the thread may already have it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return false;
  bool created = false, ok = false;
  {
    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    created = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p))) &&
              SUCCEEDED(factory.p->CreateStream(&stream.p)) &&
              SUCCEEDED(stream.p->InitializeFromFilename(name.data(), GENERIC_WRITE));
    ok = created && encode_png(factory.p, stream.p, width, height, rgb);
  }
  // The stream has closed the file: a picture cut short is not left to be taken for one.
  if (created && !ok) DeleteFileW(name.data());
  if (SUCCEEDED(com)) CoUninitialize();
  return ok;
}
