# SPDX-License-Identifier: MIT
"""The tool's end-to-end cases, one module per area; tool_test.py runs them."""
