// CTestThread: the factory of the operation object. Every selection, update
// and LLF request makes a fresh object for the selected drive's family.
#include "DebugPrint.h"
#include "OperationFactory.h"
#include "TestThread.h"

BOOL CTestThread::InitMpTestOperation() {
  const wchar_t* where = L"CTestThread::InitMpTestOperation";
  m_pMpTestOperation.reset();
  const int code = m_pCurDevice != nullptr ? m_pCurDevice->IcTypeCode : 0;
  const int edition = m_pCurDevice != nullptr ? m_pCurDevice->IcEdition : 0;
  m_pMpTestOperation = NewOperationObject(code, edition);
  m_pMpTestOperation->ResetState(0);
  m_pMpTestOperation->InitOperation();
  DebugPrint(L"%s -> m_pMpTestOperation = %d \n", where, code);
  return TRUE;
}
