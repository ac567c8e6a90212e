// The bridge entries of face restoration.
#include "api/operation_registry.hpp"
#include "face_restoration/service.hpp"

ZV_OPERATION_WORK(restore_face_image, zv::face_restoration::restore_face_image);
ZV_OPERATION_WORK(restore_face_preview, zv::face_restoration::restore_face_preview);
